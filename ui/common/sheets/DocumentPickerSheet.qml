import QtQuick
import Lumo.UI
import QtQuick.Dialogs

// Presents the file dialog while the model's `show` is true; the picked file
// goes to the model (which copies it into the inbox and updates fileUrls).
// Closing the dialog, by a pick or a cancel, sets `show` back to false.
Item {
    id: picker

    required property DocumentPickerModel model

    FileDialog {
        id: dialog
        objectName: "documentPickerDialog"
        fileMode: FileDialog.OpenFile
        nameFilters: picker.model.nameFilters
        onAccepted: picker.model.pick(dialog.selectedFile)
        onVisibleChanged: {
            if (!dialog.visible)
                picker.model.show = false
        }
    }

    Connections {
        target: picker.model

        function onShowChanged() {
            if (picker.model.show)
                dialog.open()
            else
                dialog.close()
        }
    }
}
