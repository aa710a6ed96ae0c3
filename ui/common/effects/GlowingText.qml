import QtQuick
import Lumo.UI

// A text drawn as the glowing outline of its glyphs. Each time it appears it
// measures the text, takes that size, and draws the outline on from nothing
// to `progress` with its animation (by default ease-in-out over 8 seconds).
// A later change of `progress` alone shows at the next appearance. An empty
// or blank text draws nothing.
Item {
    id: glowText

    property string text
    property string fontName
    property real fontSize: 17
    property real progress: 1
    property color color: "white"
    // A colour or a GradientFill; `color` unless set.
    property var fill: color
    property real lineWidth: 4
    property real blurRadius: 8
    property int animationDuration: 8000
    property int animationEasing: Easing.InOutQuad

    // The progress the outline is drawn with; 0 until the first appearance.
    property real animatedProgress: 0
    // The measured size of the text; the item's size.
    property size textSize: Qt.size(0, 0)

    width: textSize.width
    height: textSize.height
    implicitWidth: textSize.width
    implicitHeight: textSize.height

    function appear() {
        textSize = outline.measure()
        drawOn.to = progress
        drawOn.restart()
    }

    TextOutlineShape {
        id: outline
        text: glowText.text
        fontName: glowText.fontName
        fontSize: glowText.fontSize
    }

    GlowingPath {
        objectName: "glowTextPath"
        anchors.fill: parent
        shape: outline
        progress: glowText.animatedProgress
        color: glowText.color
        fill: glowText.fill
        lineWidth: glowText.lineWidth
        blurRadius: glowText.blurRadius
    }

    NumberAnimation {
        id: drawOn
        target: glowText
        property: "animatedProgress"
        duration: glowText.animationDuration
        easing.type: glowText.animationEasing
    }

    Component.onCompleted: appear()
    onVisibleChanged: {
        if (visible)
            appear()
    }
}
