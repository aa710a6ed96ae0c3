import QtQuick
import QtQuick.Controls

// The header of a parameter list's section, in the list's small capitals.
Label {
    width: parent ? parent.width : 0
    topPadding: 18
    bottomPadding: 6
    leftPadding: 16
    color: "#8e8e93"
    font.pixelSize: 13
}
