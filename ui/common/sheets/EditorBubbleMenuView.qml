import QtQuick
import Lumo.UI

// The editing timeline's bubble menu drawn from its model: a row of caption
// buttons on a rounded white backing (90 % opaque), a short separator between
// two buttons, and the arrow image under the row, all centred. A tap on a
// button tells the model (menu.select), which reports it to the owner.
Column {
    id: bubble

    required property EditorBubbleMenu menu

    objectName: "editorBubbleMenu"
    spacing: 0

    Rectangle {
        id: backing
        objectName: "bubbleMenuRow"
        anchors.horizontalCenter: parent.horizontalCenter
        width: buttons.width
        height: buttons.height
        radius: 6
        color: Qt.rgba(bubble.menu.backingColor.r, bubble.menu.backingColor.g, bubble.menu.backingColor.b,
                       bubble.menu.backingColor.a * 0.9)

        Row {
            id: buttons
            spacing: 0

            Repeater {
                model: bubble.menu

                delegate: Row {
                    id: entry

                    required property int index
                    required property string title
                    required property real itemWidth

                    spacing: 0

                    Item {
                        objectName: "bubbleMenuButton_" + entry.index
                        width: entry.itemWidth
                        height: bubble.menu.itemHeight

                        Text {
                            anchors.fill: parent
                            text: entry.title
                            textFormat: Text.PlainText
                            font: bubble.menu.titleFont
                            color: bubble.menu.titleColor
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }

                        TapHandler {
                            onTapped: bubble.menu.select(entry.index)
                        }
                    }

                    Rectangle {
                        objectName: "bubbleMenuSeparator_" + entry.index
                        visible: entry.index < bubble.menu.count - 1
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: 8
                        color: bubble.menu.separatorColor
                    }
                }
            }
        }
    }

    CommonImage {
        objectName: "bubbleMenuArrow"
        anchors.horizontalCenter: parent.horizontalCenter
        name: "help_arrow_down"
    }
}
