import QtQuick
import QtQuick.Controls
import Lumo.UI

// A message over the page that stays until OK: its text wraps inside the
// window, however long a path or address in it is. OK has the focus as it
// opens (Space or Return closes it), ringed as every control the keyboard
// reaches.
Dialog {
    id: dialog
    property alias text: body.text
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 32 : 320, 420)
    modal: true
    footer: DialogButtonBox {
        Button {
            id: ok
            objectName: "noticeOk"
            text: qsTranslate("Localizable", "OK")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            Keys.onReturnPressed: ok.clicked()
            Keys.onEnterPressed: ok.clicked()
            FocusRing {
                shown: ok.visualFocus
            }
        }
    }
    onOpened: ok.forceActiveFocus(Qt.TabFocusReason)
    // Before the page has its size the width is below zero; the height then
    // is taken from the parts, not the style's sum, which loops there.
    implicitHeight: topPadding + bottomPadding + body.implicitHeight
                    + (header && header.visible ? header.implicitHeight + spacing : 0)
                    + (footer && footer.visible ? footer.implicitHeight + spacing : 0)
    Label {
        id: body
        objectName: "noticeText"
        width: dialog.width - dialog.leftPadding - dialog.rightPadding
        wrapMode: Text.Wrap
    }
}
