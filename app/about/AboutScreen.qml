import QtQuick
import QtQuick.Controls
import Lumo.App
import "../settings"

// The "About" page over an AboutModel.
Page {
    id: screen
    required property AboutModel model
    title: qsTranslate("Localizable", "About")
    background: Rectangle { color: "black" }

    NoticeDialog { id: notice; objectName: "aboutNotice" }
    Connections {
        target: screen.model
        function onNotice(text) {
            notice.text = text
            notice.open()
        }
    }

    component Monogram: Rectangle {
        property string letter
        radius: width / 2
        color: "#2c2c2e"
        Label {
            anchors.centerIn: parent
            text: parent.letter
            color: "white"
            font.pixelSize: parent.height * 0.45
            font.bold: true
        }
    }

    Column {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -60
        spacing: 8
        Monogram {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80
            radius: 18
            letter: screen.model.applicationName.charAt(0)
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: screen.model.applicationName
            color: "white"
            font.pixelSize: 28
            font.bold: true
        }
        Label {
            objectName: "versionLine"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.model.showsVersion
            text: screen.model.versionLine
            color: "gray"
            font.pixelSize: 15
        }
        Label {
            objectName: "releaseDateLine"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.model.showsVersion
            text: screen.model.releaseDateLine
            color: "#535353"
            font.pixelSize: 12
        }
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        spacing: 8
        Label { text: screen.model.moreByUsTitle; color: "#8e8e93"; font.pixelSize: 15 }
        Rectangle { width: parent.width; height: 1; color: "#3a3a3c" }
        ItemDelegate {
            objectName: "companion"
            width: parent.width
            onClicked: screen.model.openCompanionPage()
            background: Rectangle { color: parent.down ? "#2c2c2e" : "transparent" }
            contentItem: Row {
                spacing: 12
                Item {
                    width: 40
                    height: 40
                    Image {
                        id: icon
                        anchors.fill: parent
                        source: screen.model.companionIcon
                        visible: status === Image.Ready
                    }
                    Monogram {
                        anchors.fill: parent
                        visible: icon.status !== Image.Ready
                        letter: screen.model.companionName.charAt(0)
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Label { text: screen.model.companionName; color: "white"; font.pixelSize: 15; font.bold: true }
                    Label { text: screen.model.companionDescription; color: "#8e8e93"; font.pixelSize: 15 }
                }
            }
        }
    }
}
