import QtQuick
import Lumo.Media

// The file picker attached to a view: a tap opens the file dialog for
// several files; its outcome goes to the picker.
Item {
    id: root
    required property LumoFilePicker picker
    property alias dialog: dialog

    TapHandler { onTapped: root.picker.tap() }

    MediaFileDialog {
        id: dialog
        objectName: "filePickerDialog"
        nameFilters: root.picker.nameFilters
        onAccepted: root.picker.filesChosen(selectedFiles)
        onRejected: root.picker.isPresentingPicker = false
    }
    Connections {
        target: root.picker
        function onIsPresentingPickerChanged() {
            if (root.picker.isPresentingPicker)
                dialog.open()
            else
                dialog.close()
        }
    }
}
