import QtQuick
import QtQuick.Shapes

// Shown on the shutter or the record button while its press waits for the
// camera (it starts, is set up again, or the size of a recording is being
// measured): a quarter arc runs round the button's ring until the press is
// taken.
Shape {
    id: arc
    required property real radius
    objectName: "pressWaiting"
    width: 80
    height: 80
    ShapePath {
        strokeColor: "#ffd60a"
        strokeWidth: 4
        fillColor: "transparent"
        capStyle: ShapePath.RoundCap
        PathAngleArc { centerX: 40; centerY: 40; radiusX: arc.radius; radiusY: arc.radius; startAngle: -90; sweepAngle: 90 }
    }
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: arc.visible
    }
}
