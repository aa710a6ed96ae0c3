import QtQuick
import QtQuick.Shapes

// The red record button: a disc (a stop square while recording) in a white
// ring; in time-lapse a dial of 12 ticks and a ring of 60 ticks that fills
// with the counter.
Item {
    id: root
    required property var model  // a CameraScreenModel
    signal clicked()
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
        Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Behavior on radius { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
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
            PathAngleArc { centerX: 36; centerY: 36; radiusX: 33.5; radiusY: 33.5; startAngle: 0; sweepAngle: 360 }
        }
    }
    Shape {
        objectName: "ring"
        anchors.fill: parent
        property real trim: root.model.ringTrim
        visible: trim > 0
        ShapePath {
            strokeColor: "white"
            strokeWidth: 3
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            strokeStyle: root.model.isTimeLapse ? ShapePath.DashLine : ShapePath.SolidLine
            dashPattern: root.model.ringDash
            PathAngleArc {
                centerX: 36; centerY: 36; radiusX: 34.5; radiusY: 34.5; startAngle: 0
                sweepAngle: 360 * root.model.ringTrim
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
