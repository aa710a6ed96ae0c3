import QtQuick
import QtQuick.Controls
import Lumo.UI

// A labelled switch: shows `checked` and reports only what the user does.
Item {
    id: row
    property string label
    property bool checked
    signal toggled(bool on)
    width: parent ? parent.width : 0
    height: 48

    Label {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        color: "white"
        font.pixelSize: 17
    }
    Switch {
        id: control
        objectName: "switch"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        palette.highlight: "#34c759"
        FocusRing {
            gap: 1
            shown: control.visualFocus
        }
        onToggled: {
            row.toggled(checked)
            checked = Qt.binding(function() { return row.checked })
        }
    }
}
