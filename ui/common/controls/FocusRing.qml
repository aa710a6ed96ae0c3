import QtQuick

// The ring a control draws around itself while it has the keyboard's focus:
// a white band two points wide between two thin dark ones, so that it shows
// on a dark screen, on a white button and over a camera's picture alike. It
// lies `gap` points outside its parent's edge (inside, when negative).
Rectangle {
    id: ring
    objectName: "focusRing"
    property bool shown: false
    property real gap: 3
    property color bandColor: "white"
    property real cornerRadius: 8

    anchors.fill: parent
    anchors.margins: -gap - 3
    visible: shown
    z: 100
    radius: cornerRadius + 3
    color: "transparent"
    border.color: "#C0000000"
    border.width: 1
    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        radius: ring.cornerRadius + 2
        color: "transparent"
        border.color: ring.bandColor
        border.width: 2
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: ring.cornerRadius
            color: "transparent"
            border.color: "#C0000000"
            border.width: 1
        }
    }
}
