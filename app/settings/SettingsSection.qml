import QtQuick
import QtQuick.Controls

// A titled group of rows on a settings page.
Column {
    id: section
    property string title
    default property alias rows: body.data
    width: parent ? parent.width : 0
    spacing: 6

    Label {
        x: 16
        text: section.title.toUpperCase()
        color: "#8e8e93"
        font.pixelSize: 13
    }
    Rectangle {
        width: section.width
        height: body.height
        radius: 10
        color: "#1c1c1e"
        Column {
            id: body
            width: parent.width
        }
    }
}
