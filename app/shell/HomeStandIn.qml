import QtQuick
import QtQuick.Controls
import Lumo.App
import Lumo.Transcoding

// Stands in for the home screen while the application has none: the title
// and a way to the camera and to the settings.
Page {
    id: root
    objectName: "homeScreen"
    title: "Lumo Stereo Shooter"
    background: Rectangle { color: "#000000" }

    Column {
        anchors.centerIn: parent
        spacing: 16
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.title
            font.pixelSize: 28
            font.bold: true
        }
        Button {
            objectName: "cameraButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Spatial Capture")
            onClicked: NavigationModel.pushCamera()
        }
        Button {
            objectName: "settingsButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Settings")
            onClicked: NavigationModel.pushSettings()
        }
    }
}
