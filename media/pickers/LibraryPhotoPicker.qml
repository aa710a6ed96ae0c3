import QtQuick
import QtQuick.Controls
import Lumo.Media

// The library picker attached to a view: the grid in a sheet while the
// picker presents, and the access alert with "Go to Settings".
Item {
    id: root
    required property LumoPhotoPicker picker

    TapHandler { onTapped: root.picker.tap() }

    Loader {
        objectName: "pickerSheet"
        anchors.fill: parent
        active: root.picker.isPresenting && root.picker.grid !== null
        z: 10
        sourceComponent: PhotoGridPicker { model: root.picker.grid }
    }

    Dialog {
        id: alert
        objectName: "pickerAccessAlert"
        anchors.centerIn: parent
        modal: true
        visible: root.picker.showAlert
        title: root.picker.alertTitle
        onClosed: root.picker.showAlert = false
        contentItem: Text {
            objectName: "pickerAccessAlertMessage"
            text: root.picker.alertMessage
            wrapMode: Text.WordWrap
            width: root.width * 0.7
        }
        footer: DialogButtonBox {
            Button {
                objectName: "pickerGoToSettings"
                text: root.picker.alertSettingsText
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                objectName: "pickerAlertCancel"
                text: root.picker.alertCancelText
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: root.picker.openSettings()
    }
}
