import QtQuick
import QtQuick.Dialogs
import Lumo.Media

// The file picker attached to a view: a tap opens the file dialog for
// several files; its outcome goes to the picker.
Item {
    id: root
    required property LumoFilePicker picker
    property alias dialog: dialog

    TapHandler { onTapped: root.picker.tap() }

    FileDialog {
        id: dialog
        objectName: "filePickerDialog"
        fileMode: FileDialog.OpenFiles
        nameFilters: root.picker.nameFilters
        visible: root.picker.isPresentingPicker
        onAccepted: root.picker.filesChosen(selectedFiles)
        onRejected: root.picker.isPresentingPicker = false
    }
}
