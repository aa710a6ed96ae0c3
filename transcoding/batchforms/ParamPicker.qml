import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumo.UI

// One menu of a batch form: its title and the chosen entry; the menu lists
// the entries (one or two lines each). A choice by the user reports the
// entry's value (undefined for "No Change"); the picker shows whatever the
// bound value is. Tab stops at the menu, ringed; Space or Return opens it.
RowLayout {
    id: root
    property string title: ""
    // Entries as the form's model gives them: value, title, subtitle.
    property var choices: []
    property var value
    signal chosen(var value)

    readonly property int currentIndex: {
        for (let i = 0; i < choices.length; ++i) {
            if (choices[i].value === value)
                return i
        }
        return -1
    }

    Text {
        Layout.fillWidth: true
        text: qsTranslate("Localizable", root.title)
        color: "white"
        font.pixelSize: 17
    }
    ComboBox {
        id: menu
        objectName: "menu"
        Layout.preferredWidth: 170
        model: root.choices
        textRole: "title"
        currentIndex: root.currentIndex
        displayText: root.currentIndex >= 0 ? root.choices[root.currentIndex].title : ""
        onActivated: index => root.chosen(root.choices[index].value)
        // Return opens the list as Space does (on release: the release of
        // a Return closes an open list, taking the entry under the ring).
        Keys.onReleased: event => {
            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat
                    && !menu.popup.visible) {
                event.accepted = true
                menu.popup.open()
            }
        }
        FocusRing {
            gap: 1
            shown: menu.visualFocus
        }
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            objectName: "choice"
            width: menu.width
            contentItem: Column {
                Text {
                    text: modelData.title
                    font.pixelSize: 15
                }
                Text {
                    visible: modelData.subtitle.length > 0
                    text: modelData.subtitle
                    color: "gray"
                    font.pixelSize: 12
                }
            }
            highlighted: menu.highlightedIndex === index
        }
    }
}
