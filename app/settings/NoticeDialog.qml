import QtQuick
import QtQuick.Controls

// A message over the page that stays until OK: its text wraps inside the
// window, however long a path or address in it is.
Dialog {
    id: dialog
    property alias text: body.text
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 320, 420)
    modal: true
    standardButtons: Dialog.Ok
    Label {
        id: body
        objectName: "noticeText"
        width: dialog.width - dialog.leftPadding - dialog.rightPadding
        wrapMode: Text.Wrap
    }
}
