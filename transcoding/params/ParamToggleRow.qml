import QtQuick
import QtQuick.Controls
import Lumo.UI

// A switch row of a parameter list; only a flip by the user reports `toggled`.
// Tab stops at the switch, ringed; Space or Return flips it.
Rectangle {
    id: row
    property string title
    property bool checked: false
    signal toggled(bool checked)

    width: parent ? parent.width : 0
    height: 48
    color: ThemeColor.themeBg2

    Label {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        color: "white"
        font.pixelSize: 16
    }
    Switch {
        id: toggle
        objectName: "toggle"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        onToggled: {
            row.toggled(checked)
            checked = Qt.binding(function() { return row.checked })
        }
        Keys.onReturnPressed: {
            toggle.toggle()
            toggle.toggled()
        }
        Keys.onEnterPressed: {
            toggle.toggle()
            toggle.toggled()
        }
        FocusRing {
            gap: 1
            shown: toggle.visualFocus
        }
    }
}
