import QtQuick
import Lumo.Camera

// The diagonal-pair mask with its hint. Entry point: rotateDegree, the
// running device's lens angle (0 for an unknown model). Fills its parent's
// area as the camera screen sizes it.
Item {
    id: root
    property alias rotateDegree: mask.rotateDegree

    PreviewMask {
        id: mask
        objectName: "previewMask"
        anchors.fill: parent
    }
    Item {
        objectName: "maskHint"
        anchors.centerIn: parent
        width: parent.width
        height: mask.windowSide + 30 + hint.implicitHeight
        rotation: mask.hintRotation
        Text {
            id: hint
            objectName: "maskHintText"
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTranslate("Localizable", "↑↑ This Side Up ↑↑")
            color: "yellow"
            font.bold: true
            font.pixelSize: 17
        }
    }
}
