import QtQuick
import Lumo.UI
import Lumo.Camera

// The capture bar: the last capture's thumbnail (which opens the library
// picker), the shutter or record button, and on a tablet the mode switcher.
// The shutter and the record button take every press (the screen holds one
// the camera cannot take yet); the rest takes none while the camera is busy
// or set up.
Item {
    id: root
    required property var model       // a CameraScreenModel
    required property var cameraInfo  // the screen's CameraInfoModel
    signal toggleRecord()
    signal capturePhoto()
    signal updateCameraSettings()
    // The thumbnail was clicked: pick photos (false) or movies (true) from the library.
    signal pickRequested(bool isVideo)

    readonly property bool iPad: model.iPad
    implicitWidth: iPad ? 120 : 390
    implicitHeight: iPad ? 600 : 72
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    // Tab stops at it; Space or Return opens the picker.
    component Thumbnail: TabStop {
        id: thumbnail
        objectName: "thumbnailPicker"
        onKeyPressed: root.pickRequested(!root.model.isPhotoMode)
        focusRing.cornerRadius: 10
        width: 56
        height: 56
        rotation: root.iPad ? 0 : root.model.orientationAngle
        // A phone turns it with the device, animated.
        Behavior on rotation {
            enabled: !root.iPad
            NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        }
        opacity: root.model.controlsShown ? 1 : 0
        enabled: opacity > 0 && !root.model.isBusy && root.model.isEnabled
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.3)
            visible: !root.model.hasThumbnail
            SymbolIcon {
                anchors.centerIn: parent
                width: 30; height: 30
                name: "visionpro.badge.play.fill"
                color: "white"
            }
        }
        ThumbnailImage {
            objectName: "thumbnailImage"
            anchors.fill: parent
            visible: root.model.hasThumbnail
            image: root.model.thumbnail
            layer.enabled: visible
            layer.effect: SoftShadow { blurRadius: 10 }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: root.pickRequested(!root.model.isPhotoMode)
        }
    }

    component CentreButton: Loader {
        sourceComponent: root.model.isPhotoMode ? shutter : record
        Component {
            id: shutter
            CameraPhotoCaptureButton { model: root.model; onClicked: root.capturePhoto() }
        }
        Component {
            id: record
            CameraRecordButton { model: root.model; onClicked: root.toggleRecord() }
        }
    }

    Item {
        anchors.fill: parent
        visible: !root.iPad
        Thumbnail { x: 24; anchors.verticalCenter: parent.verticalCenter }
        CentreButton { anchors.centerIn: parent }
    }
    Column {
        anchors.centerIn: parent
        visible: root.iPad
        spacing: 8
        CameraModeSwitcher {
            anchors.horizontalCenter: parent.horizontalCenter
            height: 120
            cameraInfo: root.cameraInfo
            iPad: true
            visible: root.iPad
            enabled: !root.model.isBusy && root.model.isEnabled
            onUpdateCameraSettings: root.updateCameraSettings()
        }
        Item { width: 1; height: 60 }
        CentreButton { anchors.horizontalCenter: parent.horizontalCenter }
        Item { width: 1; height: 60 }
        // The tablet gives the thumbnail a 120-point row.
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 120
            Thumbnail { anchors.centerIn: parent }
        }
    }
}
