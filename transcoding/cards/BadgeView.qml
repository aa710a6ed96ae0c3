import QtQuick

// A small label on a rounded plate, in a bold condensed face; it keeps its
// ideal width and never wraps.
Rectangle {
    id: badge
    property string text
    property real fontSize: 12
    property color fontColor: "white"
    property color backgroundColor: "black"

    implicitWidth: label.implicitWidth + 20
    implicitHeight: label.implicitHeight + 10
    width: implicitWidth
    radius: 8
    color: badge.backgroundColor

    Text {
        id: label
        objectName: "badgeText"
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        color: badge.fontColor
        font.family: "DejaVu Sans Condensed"
        font.bold: true
        font.pixelSize: badge.fontSize
    }
}
