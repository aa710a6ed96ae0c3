import QtQuick
import QtQuick.Shapes
import Lumo.UI

// The red record button: a disc (a stop square while recording) in a white
// ring; in time-lapse a dial of 12 ticks and a ring of 60 ticks that fills
// with the counter. Tab stops at it; Space or Return starts or stops. It
// takes a press whenever it shows: one the camera cannot take yet waits, and
// an arc runs round the ring meanwhile (a second press takes it back).
TabStop {
    id: root
    required property var model  // a CameraScreenModel
    signal clicked()
    onKeyPressed: root.clicked()
    focusRing.cornerRadius: 40
    focusRing.gap: 5
    objectName: "recordButton"
    implicitWidth: 72
    implicitHeight: 72

    Rectangle {
        objectName: "innerShape"
        anchors.centerIn: parent
        width: root.model.innerSide
        height: width
        radius: root.model.innerRadius
        color: "red"
        layer.enabled: true
        layer.effect: SoftShadow { blurRadius: 1 }
        // The disc and the stop square ease into each other in 0.2 s.
        Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] } }
        Behavior on radius { NumberAnimation { duration: 200; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] } }
    }
    // The dial and the ring share one shadow. Both are stroked on the
    // button's 72-point circle, so their lines reach past the frame by half
    // a width: the group is a little larger, centred on the button.
    Item {
        objectName: "ringGroup"
        anchors.centerIn: parent
        width: 80
        height: 80
        layer.enabled: true
        layer.effect: SoftShadow { blurRadius: 2 }
        Shape {
            objectName: "dial"
            anchors.fill: parent
            visible: root.model.isTimeLapse
            ShapePath {
                strokeColor: "white"
                strokeWidth: 5
                fillColor: "transparent"
                capStyle: ShapePath.FlatCap
                strokeStyle: ShapePath.DashLine
                dashPattern: root.model.dialDash
                PathAngleArc { centerX: 40; centerY: 40; radiusX: root.model.ringRadius; radiusY: root.model.ringRadius; startAngle: 0; sweepAngle: 360 }
            }
        }
        Shape {
            id: ring
            objectName: "ring"
            anchors.fill: parent
            // The ticks follow the time-lapse counter linearly.
            property real trim: root.model.ringTrim
            Behavior on trim {
                enabled: root.model.isTimeLapse
                NumberAnimation { duration: 350; easing.type: Easing.Linear }
            }
            visible: trim > 0
            ShapePath {
                strokeColor: "white"
                strokeWidth: 3
                fillColor: "transparent"
                capStyle: ShapePath.FlatCap
                strokeStyle: root.model.isTimeLapse ? ShapePath.DashLine : ShapePath.SolidLine
                dashPattern: root.model.ringDash
                PathAngleArc {
                    centerX: 40; centerY: 40; radiusX: root.model.ringRadius; radiusY: root.model.ringRadius; startAngle: 0
                    sweepAngle: 360 * ring.trim
                }
            }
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
