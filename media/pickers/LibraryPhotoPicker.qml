import QtQuick
import QtQuick.Controls
import Lumo.Media
import Lumo.UI

// The library picker attached to a view: the grid in a sheet while the
// picker presents, and the access alert with "Go to Settings".
Item {
    id: root
    required property LumoPhotoPicker picker
    // What of the window's top is drawn over the sheet (PhotoGridPicker).
    property real topInset: 0

    TapHandler {
        enabled: !root.picker.isPresenting && !root.picker.showAlert
        onTapped: root.picker.tap()
    }

    Loader {
        objectName: "pickerSheet"
        anchors.fill: parent
        active: root.picker.isPresenting && root.picker.grid !== null
        z: 10
        sourceComponent: PhotoGridPicker { model: root.picker.grid; topInset: root.topInset }
    }

    // The access alert: title, message, "Go to Settings" and the cancel button.
    // It holds the keyboard while it shows: Tab goes between its buttons,
    // Space or Return presses the one ringed.
    Rectangle {
        id: accessAlert
        objectName: "pickerAccessAlert"
        anchors.fill: parent
        visible: root.picker.showAlert
        onVisibleChanged: if (visible) accessAlert.forceActiveFocus()
        Component.onCompleted: if (visible) accessAlert.forceActiveFocus()
        z: 20
        color: Qt.rgba(0, 0, 0, 0.4)
        MouseArea { anchors.fill: parent }  // keeps presses from the view below
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(root.width * 0.8, 300)
            height: alertColumn.implicitHeight
            radius: 14
            color: "#2C2C2E"
            Column {
                id: alertColumn
                width: parent.width
                topPadding: 18
                spacing: 6
                Text {
                    objectName: "pickerAccessAlertTitle"
                    width: parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.picker.alertTitle
                    color: "white"
                    font.pixelSize: 17
                    font.bold: true
                }
                Text {
                    objectName: "pickerAccessAlertMessage"
                    width: parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.picker.alertMessage
                    color: "white"
                    font.pixelSize: 13
                    bottomPadding: 12
                }
                Rectangle { width: parent.width; height: 1; color: "#48484A" }
                AlertButton {
                    objectName: "pickerGoToSettings"
                    text: root.picker.alertSettingsText
                    onPressed: {
                        root.picker.showAlert = false
                        root.picker.openSettings()
                    }
                }
                Rectangle { width: parent.width; height: 1; color: "#48484A" }
                AlertButton {
                    objectName: "pickerAlertCancel"
                    text: root.picker.alertCancelText
                    bold: true
                    onPressed: root.picker.showAlert = false
                }
            }
        }
    }

    // A button of the alert, the width of the alert, pressed by a click or
    // by Space or Return while it has the focus.
    component AlertButton: TabStop {
        id: button
        property alias text: label.text
        property bool bold: false
        signal pressed()
        width: parent.width
        height: 44
        onKeyPressed: button.pressed()
        // Inside, round as the alert's lower corners.
        focusRing.gap: -4
        focusRing.cornerRadius: 10
        Text {
            id: label
            anchors.fill: parent
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: "#0A84FF"
            font.pixelSize: 17
            font.bold: button.bold
        }
        MouseArea {
            anchors.fill: parent
            onClicked: button.pressed()
        }
    }
}
