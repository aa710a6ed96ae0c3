import QtQuick
import QtQuick.Controls
import Lumo.UI
import Lumo.Transcoding

// The preview-mode button: shows the current mode (PreviewModeView) and asks
// for the next one.
AbstractButton {
    id: button

    property int previewMode: 0

    onPreviewModeChanged: bounce.restart()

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

    PreviewModeView {
        id: view
        previewMode: button.previewMode
    }

    contentItem: Item {
        SymbolIcon {
            objectName: "previewModeSymbol"
            anchors.centerIn: parent
            width: 18
            height: 18
            name: view.symbolName
            color: "white"
        }
        Row {
            objectName: "previewModeEyes"
            anchors.centerIn: parent
            spacing: 3
            visible: view.showsEyes
            SymbolIcon {
                objectName: "firstEye"
                width: 10
                height: 10
                name: view.firstEyeSymbol
                color: "black"
            }
            SymbolIcon {
                objectName: "secondEye"
                width: 10
                height: 10
                name: view.secondEyeSymbol
                color: "black"
            }
        }
    }
}
