import QtQuick
import QtQuick.Shapes
import Lumo.UI

// The white shutter: a disc in a ring, a small rounded square while the
// self-timer counts down. Tab stops at it; Space or Return takes the photo.
// It takes a press whenever it shows: one the camera cannot take yet waits,
// and an arc runs round the ring meanwhile.
TabStop {
    id: root
    required property var model  // a CameraScreenModel
    signal clicked()
    onKeyPressed: root.clicked()
    focusRing.cornerRadius: 40
    focusRing.gap: 5
    objectName: "shutterButton"
    implicitWidth: 72
    implicitHeight: 72

    Rectangle {
        objectName: "innerShape"
        anchors.centerIn: parent
        width: root.model.innerSide
        height: width
        radius: root.model.innerRadius
        color: "white"
        layer.enabled: true
        layer.effect: SoftShadow { blurRadius: 1 }
    }
    // Stroked on the 72-point circle: the line reaches 2 points past the frame.
    Shape {
        objectName: "ring"
        anchors.centerIn: parent
        width: 80
        height: 80
        layer.enabled: true
        layer.effect: SoftShadow { blurRadius: 1 }
        ShapePath {
            strokeColor: "white"
            strokeWidth: 4
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc { centerX: 40; centerY: 40; radiusX: root.model.ringRadius; radiusY: root.model.ringRadius; startAngle: 0; sweepAngle: 360 }
        }
    }
    PressWaitingArc {
        anchors.centerIn: parent
        radius: root.model.ringRadius
        visible: root.model.isPressWaiting
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
