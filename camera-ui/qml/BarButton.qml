import QtQuick
import Lumo.Camera
import Lumo.UI

// A 50 x 50 tappable square of the settings bar holding a text label, turned
// by `angle` about its centre (eased over 0.35 s unless `animatesTurn` is off).
// Tab stops at it; Space or Return taps it.
TabStop {
    id: root
    property alias text: label.text
    property color color: "white"
    property font font: label.font
    property real angle: 0
    // A phone turns its controls with the device, animated.
    property bool animatesTurn: true
    property string accessibleName: text
    signal tapped()
    onKeyPressed: root.tapped()
    focusRing.gap: -3

    implicitWidth: 50
    implicitHeight: 50
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (enabled) root.tapped()

    Text {
        id: label
        objectName: "barButtonLabel"
        anchors.centerIn: parent
        color: root.color
        font: root.font
        rotation: root.angle
        Behavior on rotation {
            enabled: root.animatesTurn
            NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        onClicked: root.tapped()
    }
}
