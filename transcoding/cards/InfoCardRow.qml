import QtQuick
import Lumo.UI

// One detail line of an information card.
Item {
    property alias text: label.text
    width: parent ? parent.width : 0
    implicitHeight: label.implicitHeight + 24
    Text {
        id: label
        objectName: "cardRowText"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 12
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: ThemeColor.themeFill2
        font.pixelSize: 12
    }
}
