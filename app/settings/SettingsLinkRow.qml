import QtQuick
import QtQuick.Controls
import Lumo.UI

// A row that leads to another page, or does something, when clicked; Tab
// stops at it, and Space or Return presses it.
ItemDelegate {
    id: row
    property string label
    property bool showsChevron: true
    width: parent ? parent.width : 0
    height: 48
    // Text 16 points in, as in the switch and choice rows.
    leftPadding: 16
    rightPadding: 16
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: row.clicked()
    Keys.onEnterPressed: row.clicked()
    background: Rectangle {
        color: row.down ? "#2c2c2e" : "transparent"
        FocusRing {
            gap: -4
            shown: row.visualFocus
        }
    }
    contentItem: Item {
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            color: "white"
            font.pixelSize: 17
        }
        Label {
            visible: row.showsChevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "\u203a"
            color: "#8e8e93"
            font.pixelSize: 22
        }
    }
}
