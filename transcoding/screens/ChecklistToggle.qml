import QtQuick
import QtQuick.Layouts
import Lumo.UI
import Lumo.Transcoding

// A check box toggle: a square (ticked when on) sized after the label, then
// the label; a tap on either flips the state. Narrower than its one-line
// label, the label wraps. Tab stops at it, ringed inside its margin; Space
// or Return flips it.
TabStop {
    id: root
    property bool checked: false
    property string text: ""
    property color textColor: "gray"
    signal toggled()
    onKeyPressed: root.toggled()
    focusRing.gap: -2

    // The label's height as last laid out.
    property real labelHeight: 0

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 16

    RowLayout {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, Math.max(0, root.width - 32))
        Item {
            objectName: "checkBox"
            readonly property real side: TranscodingScreenFormat.checkboxHeight(root.labelHeight)
            Layout.preferredWidth: side
            Layout.preferredHeight: side
            Rectangle {
                anchors.fill: parent
                radius: 3
                color: "transparent"
                border.color: root.textColor
                border.width: 1.5
            }
            Text {
                objectName: "checkMark"
                anchors.centerIn: parent
                visible: root.checked
                text: "\u2713"
                color: root.textColor
                font.pixelSize: parent.side * 0.8
                font.bold: true
            }
        }
        Text {
            id: label
            objectName: "toggleLabel"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: root.text
            color: root.textColor
            font.bold: true
            font.pixelSize: 12
            onHeightChanged: root.labelHeight = height
            Component.onCompleted: root.labelHeight = height
        }
    }
    TapHandler { onTapped: root.toggled() }
}
