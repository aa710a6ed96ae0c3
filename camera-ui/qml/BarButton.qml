import QtQuick
import Lumo.Camera

// A 50 x 50 tappable square of the settings bar holding a text label, turned
// by `angle` about its centre.
Item {
    id: root
    property alias text: label.text
    property color color: "white"
    property font font: label.font
    property real angle: 0
    property string accessibleName: text
    signal tapped()

    implicitWidth: 50
    implicitHeight: 50
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (enabled) root.tapped()

    Text {
        id: label
        anchors.centerIn: parent
        color: root.color
        font: root.font
        rotation: root.angle
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.enabled
        onClicked: root.tapped()
    }
}
