import QtQuick
import Lumo.UI
import Qt5Compat.GraphicalEffects

// A glowing line: the shape trimmed to `progress` (0 nothing, 1 whole),
// stroked as a sharp line half `lineWidth` wide under two blurred copies
// `lineWidth` wide (blur radii `blurRadius` and half of it), all filled with
// `fill`: a colour (by default `color`) or a GradientFill spanning the shape.
// `progress` is animatable: an animation on it redraws every step.
Item {
    id: glow

    property real progress: 1
    property color color: "white"
    property var fill: color
    property real lineWidth: 4
    property real blurRadius: 8
    property GlowShape shape

    // Room around the shape for the strokes and the blur.
    readonly property real overflow: lineWidth + blurRadius * 2
    readonly property bool effectsAvailable: GraphicsInfo.api !== GraphicsInfo.Software

    GlowPathItem {
        id: sharp
        objectName: "glowSharpStroke"
        anchors.fill: parent
        anchors.margins: -glow.overflow
        inset: glow.overflow
        shape: glow.shape
        progress: glow.progress
        color: glow.color
        fill: glow.fill
        lineWidth: glow.lineWidth * 0.5
    }

    GlowPathItem {
        id: wide
        objectName: "glowWideStroke"
        anchors.fill: sharp
        inset: glow.overflow
        shape: glow.shape
        progress: glow.progress
        color: glow.color
        fill: glow.fill
        lineWidth: glow.lineWidth
        // Without shader effects the wide stroke shows faintly in place of the glow.
        opacity: glow.effectsAvailable ? 1 : 0.35
    }

    ShaderEffectSource {
        id: wideTexture
        anchors.fill: wide
        sourceItem: wide
        hideSource: glow.effectsAvailable
        live: true
        visible: false
    }

    FastBlur {
        objectName: "glowBlur"
        anchors.fill: wide
        source: wideTexture
        radius: glow.blurRadius * 2
        transparentBorder: true
        visible: glow.effectsAvailable
    }

    FastBlur {
        objectName: "glowHalfBlur"
        anchors.fill: wide
        source: wideTexture
        radius: glow.blurRadius
        transparentBorder: true
        visible: glow.effectsAvailable
    }
}
