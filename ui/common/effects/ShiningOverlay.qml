import QtQuick
import Qt5Compat.GraphicalEffects
import Lumo.UI

// Makes its content shine: the content is drawn as a linear gradient of
// `colors` (evenly spaced, from `startPoint` to `endPoint`, unit points) in
// the content's own shape, and that copy slides sideways from -2 to +2
// points once every `duration` seconds, again and again, while it is shown.
// Without a shader-capable scene graph the content is drawn as it is.
Item {
    id: overlay

    property var colors: []
    property point startPoint: Qt.point(0, 0.5)
    property point endPoint: Qt.point(1, 0.5)
    // Seconds per sweep.
    property real duration: 2.0
    // The gradient copy's horizontal offset in points.
    property real shimmerOffset: -2.0
    default property alias content: contentLayer.data

    readonly property bool effectsAvailable: GraphicsInfo.api !== GraphicsInfo.Software

    implicitWidth: contentLayer.childrenRect.width
    implicitHeight: contentLayer.childrenRect.height

    // The content keeps its place in the layout; with effects on, only its
    // shape is drawn.
    Item {
        id: contentLayer
        objectName: "shiningContent"
        anchors.fill: parent
    }

    GradientFill {
        id: gradient
        anchors.fill: contentLayer
        colors: overlay.colors
        startPoint: overlay.startPoint
        endPoint: overlay.endPoint
    }

    ShaderEffectSource {
        id: contentShape
        anchors.fill: contentLayer
        sourceItem: contentLayer
        hideSource: overlay.effectsAvailable
        visible: false
    }

    ShaderEffectSource {
        id: gradientTexture
        anchors.fill: gradient
        sourceItem: gradient
        hideSource: true
        visible: false
    }

    OpacityMask {
        objectName: "shiningGradient"
        anchors.fill: contentLayer
        source: gradientTexture
        maskSource: contentShape
        visible: overlay.effectsAvailable
        transform: Translate {
            x: overlay.shimmerOffset
        }
    }

    NumberAnimation on shimmerOffset {
        from: -2.0
        to: 2.0
        duration: Math.max(1, overlay.duration * 1000)
        easing.type: Easing.Linear
        loops: Animation.Infinite
        running: overlay.visible
    }
}
