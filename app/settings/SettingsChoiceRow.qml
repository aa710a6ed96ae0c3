import QtQuick
import QtQuick.Controls
import Lumo.App
import Lumo.UI

// A labelled picker over a SettingsChoice. The row shown is the choice's own
// (none when the stored value is not offered) and the text is always the
// stored value's name; only a pick by the user writes.
Item {
    id: row
    property string label
    required property SettingsChoice choice
    width: parent ? parent.width : 0
    height: 48

    Label {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        color: "white"
        font.pixelSize: 16
    }
    ComboBox {
        id: picker
        objectName: "picker"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(row.width * 0.4, 150)
        model: row.choice.texts
        currentIndex: row.choice.currentIndex
        displayText: row.choice.currentText
        FocusRing {
            gap: 1
            shown: picker.visualFocus
        }
        delegate: ItemDelegate {
            id: option
            required property int index
            required property string modelData
            objectName: "option"
            width: picker.width
            highlighted: picker.highlightedIndex === index
            // Dark text on the pale highlight under the mouse, light text on
            // the dark list otherwise.
            contentItem: Column {
                Label {
                    objectName: "optionText"
                    text: modelData
                    color: option.highlighted ? "black" : "white"
                    font.pixelSize: 16
                }
                Label {
                    readonly property string detail: row.choice.details[index] || ""
                    visible: detail.length > 0
                    text: detail
                    color: option.highlighted ? "#3a3a3c" : "#8e8e93"
                    font.pixelSize: 13
                }
            }
        }
        onActivated: function(index) {
            row.choice.choose(index)
            currentIndex = Qt.binding(function() { return row.choice.currentIndex })
        }
    }
}
