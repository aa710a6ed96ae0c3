import QtQuick
import QtQuick.Controls
import Lumo.UI
import Lumo.Transcoding

// The preview-mode button: shows the current mode (PreviewModeView) and asks
// for the next one.
AbstractButton {
    id: button

    property int previewMode: 0

    implicitWidth: 40
    implicitHeight: 44
    background: Item {}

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
