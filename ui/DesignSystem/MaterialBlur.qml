import QtQuick

// The design system's material blur. It leaves its content exactly as it is:
// wrapping a view in it changes nothing on screen.
Item {
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }
}
