import QtQuick
import Lumo.Camera

// The self-timer's number in the middle of the preview. Entry points:
//   initialCount   seconds to count from (CountdownController.initialCount(timer index))
//   angle          its turn (CountdownController.rotationDegrees(...))
//   completed()    the count ran out: the screen takes the photo
//   cancelled()    the application went to the background
// It starts counting when it appears and stops, silently, when it goes.
Item {
    id: root
    property alias initialCount: controller.initialCount
    property real angle: 0
    property color color: "white"
    readonly property alias controller: controller
    signal completed()
    signal cancelled()

    implicitWidth: digits.implicitWidth
    implicitHeight: digits.implicitHeight

    CountdownController {
        id: controller
        onCompleted: root.completed()
        onCancelled: root.cancelled()
    }
    Text {
        id: digits
        objectName: "countdownText"
        anchors.centerIn: parent
        padding: 16
        rotation: root.angle
        text: controller.text
        color: root.color
        font.pixelSize: 100
    }
    Component.onCompleted: controller.start()
    Component.onDestruction: controller.stop()
}
