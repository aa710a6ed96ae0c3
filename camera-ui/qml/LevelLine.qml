import QtQuick
import Lumo.Camera

// The horizon level. Entry points:
//   cameraInfo   the screen's CameraInfoModel (its awkward mode fixes the target once)
//   iPad         true: not turned by 90 degrees
//   model        the LevelLineModel behind it
// The camera screen frames it 198 wide, centred over the preview, and makes
// it only while it is shown (level on, in 3D). Motion updates run while it
// exists and the application is active.
Item {
    id: root
    property alias cameraInfo: levelModel.cameraInfo
    property alias iPad: levelModel.iPad
    readonly property alias model: levelModel

    implicitWidth: 198
    implicitHeight: 2

    LevelLineModel { id: levelModel }

    Item {
        id: indicator
        objectName: "levelIndicator"
        anchors.centerIn: parent
        width: parent.width
        height: 2
        rotation: levelModel.indicatorRotation
        opacity: levelModel.opacity
        layer.enabled: true
        layer.effect: SoftShadow { blurRadius: 2 }

        Rectangle {
            objectName: "leftMark"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: levelModel.markWidth
            height: 2
            radius: 1
            color: levelModel.color
        }
        Rectangle {
            objectName: "rightMark"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: levelModel.markWidth
            height: 2
            radius: 1
            color: levelModel.color
        }
        Rectangle {
            objectName: "levelLine"
            anchors.centerIn: parent
            width: parent.width - 2 * levelModel.lineInset
            height: 2
            radius: levelModel.cornerRadius
            color: levelModel.color
            rotation: levelModel.lineRotation
        }
    }
    Component.onCompleted: levelModel.startMotionUpdates()
    Component.onDestruction: levelModel.stopMotionUpdates()
}
