import QtQuick
import QtQuick.Controls
import Lumo.UI

// Enters or leaves full screen; the symbol shows which.
AbstractButton {
    id: button

    property bool isFullScreen: false

    implicitWidth: 40
    implicitHeight: 44
    background: Item {}
    contentItem: Item {
        SymbolIcon {
            objectName: "fullScreenSymbol"
            anchors.centerIn: parent
            width: 18
            height: 18
            name: button.isFullScreen ? "arrow.up.right.and.arrow.down.left" : "arrow.down.left.and.arrow.up.right"
            color: "white"
        }
    }
}
