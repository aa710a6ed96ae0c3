import QtQuick
import QtQuick.Window
import Lumo.UI
import QtQuick.Dialogs

// Presents the file dialog while the model's `show` is true, in a sheet: a
// modal window over the screen's window whose palette is the model's colour
// scheme (light or dark, whatever the screen around it uses). The picked file
// goes to the model (which copies it into the inbox and updates fileUrls).
// Closing the dialog, by a pick or a cancel, sets `show` back to false and
// closes the sheet.
Item {
    id: picker

    required property DocumentPickerModel model
    readonly property var colors: picker.model.schemeColors

    Window {
        id: sheet
        objectName: "documentPickerSheet"
        transientParent: picker.Window.window
        modality: Qt.WindowModal
        flags: Qt.Dialog
        title: qsTranslate("Localizable", "Open")
        x: transientParent ? transientParent.x : 0
        y: transientParent ? transientParent.y : 0
        width: transientParent ? transientParent.width : 390
        height: transientParent ? transientParent.height : 844
        color: picker.colors.window

        palette.window: picker.colors.window
        palette.windowText: picker.colors.windowText
        palette.base: picker.colors.base
        palette.alternateBase: picker.colors.alternateBase
        palette.text: picker.colors.text
        palette.placeholderText: picker.colors.placeholderText
        palette.button: picker.colors.button
        palette.buttonText: picker.colors.buttonText
        palette.brightText: picker.colors.brightText
        palette.highlight: picker.colors.highlight
        palette.highlightedText: picker.colors.highlightedText
        palette.light: picker.colors.light
        palette.midlight: picker.colors.midlight
        palette.mid: picker.colors.mid
        palette.dark: picker.colors.dark
        palette.shadow: picker.colors.shadow
        palette.link: picker.colors.link
        palette.toolTipBase: picker.colors.toolTipBase
        palette.toolTipText: picker.colors.toolTipText
    }

    // Qt's own dialog draws its path bar on a plain white ground in every
    // palette (Qt 6.4), which hides light text: give it the palette's base.
    function paintPathBar(item) {
        if (!item)
            return false
        if (item.upButton !== undefined && item.textField !== undefined && item.buttonDelegate !== undefined
                && item.background) {
            item.background.color = Qt.binding(() => picker.colors.base)
            return true
        }
        for (let i = 0; i < item.children.length; ++i) {
            if (paintPathBar(item.children[i]))
                return true
        }
        return false
    }

    FileDialog {
        id: dialog
        objectName: "documentPickerDialog"
        parentWindow: sheet
        // Qt's own dialog, which takes the sheet's palette (a desktop's
        // native one would follow the desktop's theme).
        options: FileDialog.DontUseNativeDialog
        fileMode: FileDialog.OpenFile
        nameFilters: picker.model.nameFilters
        onAccepted: picker.model.pick(dialog.selectedFile)
        onVisibleChanged: {
            if (dialog.visible)
                picker.paintPathBar(sheet.contentItem)
            if (!dialog.visible) {
                picker.model.show = false
                sheet.close()
            }
        }
    }

    Connections {
        target: picker.model

        function onShowChanged() {
            if (picker.model.show) {
                sheet.show()
                dialog.open()
            } else {
                dialog.close()
                sheet.close()
            }
        }
    }
}
