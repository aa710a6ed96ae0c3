import QtQuick
import QtQuick.Controls
import Lumo.UI

// Enters or leaves full screen; the symbol shows which.
AbstractButton {
    id: button

    property bool isFullScreen: false

    onIsFullScreenChanged: bounce.restart()

    // The symbol bounces whenever it changes.
    SequentialAnimation {
        id: bounce
        NumberAnimation { target: button.contentItem; property: "scale"; to: 1.25; duration: 90; easing.type: Easing.OutQuad }
        NumberAnimation { target: button.contentItem; property: "scale"; to: 1; duration: 160; easing.type: Easing.OutBack }
    }

    implicitWidth: 40
    implicitHeight: 44
    background: Item {}
    // Reached with Tab, ringed inside its frame; Space or Return presses it.
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    FocusRing {
        gap: -2
        shown: button.visualFocus
    }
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
