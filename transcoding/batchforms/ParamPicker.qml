import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One menu of a batch form: its title and the chosen entry; the menu lists
// the entries (one or two lines each). A choice by the user reports the
// entry's value (undefined for "No Change"); the picker shows whatever the
// bound value is.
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
