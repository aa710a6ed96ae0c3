import QtQuick
import QtQuick.Shapes

// The white shutter: a disc in a ring, a small rounded square while the
// self-timer counts down.
Item {
    id: root
    required property var model  // a CameraScreenModel
    signal clicked()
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
        layer.effect: SoftShadow { model: root.model; blurRadius: 1 }
    }
    Shape {
        objectName: "ring"
        anchors.fill: parent
        layer.enabled: true
        layer.effect: SoftShadow { model: root.model; blurRadius: 1 }
        ShapePath {
            strokeColor: "white"
            strokeWidth: 4
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc { centerX: 36; centerY: 36; radiusX: 34; radiusY: 34; startAngle: 0; sweepAngle: 360 }
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
