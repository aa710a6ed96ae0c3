import QtQuick
import QtQuick.Controls
import Lumo.UI

// One menu row of a parameter list: its title and a picker over `entries`
// (maps with value, title and subtitle; a subtitle makes a two-line entry).
// The picker stands on `currentIndex` (-1: the stored value is not offered,
// nothing shown) and only a pick by the user reports `chosen`. Tab stops at
// the picker, ringed; Space or Return opens its list.
Rectangle {
    id: row
    property string title
    property var entries: []
    property int currentIndex: -1
    signal chosen(int index)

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
    ComboBox {
        id: picker
        objectName: "picker"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(row.width * 0.45, 170)
        model: row.entries
        textRole: "title"
        currentIndex: row.currentIndex
        displayText: row.currentIndex >= 0 && row.currentIndex < row.entries.length
                     ? row.entries[row.currentIndex].title : ""
        // Return opens the list as Space does (on release: the release of
        // a Return closes an open list, taking the entry under the ring).
        Keys.onReleased: event => {
            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat
                    && !picker.popup.visible) {
                event.accepted = true
                picker.popup.open()
            }
        }
        FocusRing {
            gap: 1
            shown: picker.visualFocus
        }
        delegate: ItemDelegate {
            required property int index
            required property var modelData
            objectName: "entry"
            width: Math.max(picker.width, 220)
            highlighted: picker.highlightedIndex === index
            contentItem: Column {
                Label {
                    objectName: "entryTitle"
                    text: modelData.title
                    font.pixelSize: 16
                }
                Label {
                    objectName: "entrySubtitle"
                    visible: text.length > 0
                    text: modelData.subtitle
                    color: "#8e8e93"
                    font.pixelSize: 13
                }
            }
        }
        onActivated: function(index) {
            row.chosen(index)
            currentIndex = Qt.binding(function() { return row.currentIndex })
        }
    }
}
