import QtQuick
import QtQuick.Controls
import Lumo.Media

// The library picker attached to a view: the grid in a sheet while the
// picker presents, and the access alert with "Go to Settings".
Item {
    id: root
    required property LumoPhotoPicker picker
    // What of the window's top is drawn over the sheet (PhotoGridPicker).
    property real topInset: 0

    TapHandler {
        enabled: !root.picker.isPresenting && !root.picker.showAlert
        onTapped: root.picker.tap()
    }

    Loader {
        objectName: "pickerSheet"
        anchors.fill: parent
        active: root.picker.isPresenting && root.picker.grid !== null
        z: 10
        sourceComponent: PhotoGridPicker { model: root.picker.grid; topInset: root.topInset }
    }

    // The access alert: title, message, "Go to Settings" and the cancel button.
    Rectangle {
        objectName: "pickerAccessAlert"
        anchors.fill: parent
        visible: root.picker.showAlert
        z: 20
        color: Qt.rgba(0, 0, 0, 0.4)
        MouseArea { anchors.fill: parent }  // keeps presses from the view below
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(root.width * 0.8, 300)
            height: alertColumn.implicitHeight
            radius: 14
            color: "#2C2C2E"
            Column {
                id: alertColumn
                width: parent.width
                topPadding: 18
                spacing: 6
                Text {
                    objectName: "pickerAccessAlertTitle"
                    width: parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.picker.alertTitle
                    color: "white"
                    font.pixelSize: 17
                    font.bold: true
                }
                Text {
                    objectName: "pickerAccessAlertMessage"
                    width: parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.picker.alertMessage
                    color: "white"
                    font.pixelSize: 13
                    bottomPadding: 12
                }
                Rectangle { width: parent.width; height: 1; color: "#48484A" }
                Text {
                    objectName: "pickerGoToSettings"
                    width: parent.width
                    height: 44
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: root.picker.alertSettingsText
                    color: "#0A84FF"
                    font.pixelSize: 17
                    MouseArea {
                        anchors.fill: parent
                        onClicked: {
                            root.picker.showAlert = false
                            root.picker.openSettings()
                        }
                    }
                }
                Rectangle { width: parent.width; height: 1; color: "#48484A" }
                Text {
                    objectName: "pickerAlertCancel"
                    width: parent.width
                    height: 44
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: root.picker.alertCancelText
                    color: "#0A84FF"
                    font.pixelSize: 17
                    font.bold: true
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.picker.showAlert = false
                    }
                }
            }
        }
    }
}
