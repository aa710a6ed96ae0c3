import QtQuick
import Lumo.App
import QtQuick.Controls
import QtQuick.Layouts
import Lumo.UI

// The home screen's three action rows: spatial capture, then the video and
// image menus (spatial album, photo library, files). Every tap goes to the
// home model, which decides what opens. A menu opened from the keyboard has
// the focus on its first item: arrows or Tab move it, Space or Return picks.
ColumnLayout {
    id: list
    required property HomeScreenModel model

    spacing: 20

    Repeater {
        model: list.model.actionRows

        delegate: HomeActionButtonView {
            id: actionRow
            required property var modelData
            required property int index
            objectName: ["captureRow", "videoRow", "imageRow"][index]
            Layout.fillWidth: true
            Layout.preferredHeight: 60
            iconImageName: modelData.icon
            title: modelData.title
            rightIconImageName: modelData.rightIcon
            onTapped: {
                if (modelData.menu === "") {
                    list.model.captureTapped()
                } else {
                    const byKey = actionRow.visualFocus
                    menu.popup(actionRow, 0, actionRow.height)
                    if (byKey)
                        menu.itemAt(0).forceActiveFocus(Qt.TabFocusReason)
                }
            }

            Menu {
                id: menu
                objectName: actionRow.objectName + "Menu"
                readonly property bool isVideo: actionRow.modelData.menu === "video"
                width: actionRow.width

                Repeater {
                    model: list.model.menuItems(menu.isVideo)

                    delegate: MenuItem {
                        id: item
                        required property var modelData
                        objectName: "menu_" + modelData.action
                        padding: 5
                        focusPolicy: Qt.StrongFocus
                        Keys.onReturnPressed: item.clicked()
                        Keys.onEnterPressed: item.clicked()
                        contentItem: Rectangle {
                            implicitHeight: 44
                            radius: 8
                            color: item.highlighted ? "#2A2E35" : "#202329"
                            border.color: "#3A3F48"
                            FocusRing {
                                gap: 1
                                shown: item.visualFocus
                            }
                            Row {
                                anchors.centerIn: parent
                                spacing: 8
                                HomeSymbol {
                                    name: item.modelData.icon
                                    width: 20
                                    height: 20
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    text: item.modelData.label
                                    color: "white"
                                    font.bold: true
                                    font.pixelSize: 16
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                        background: Item {}
                        onTriggered: {
                            if (modelData.action === "files")
                                list.model.filePick(menu.isVideo)
                            else
                                list.model.libraryPick(menu.isVideo, modelData.action === "spatialAlbum")
                        }
                    }
                }
                background: Rectangle { color: "#121417"; radius: 12 }
            }
        }
    }
}
