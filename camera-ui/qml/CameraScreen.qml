import QtQuick
import Qt5Compat.GraphicalEffects
import Lumo.UI
import Lumo.Camera
import Lumo.Media

// The camera screen: the preview with its overlays and the controls, for a
// phone or a tablet. The decisions come from CameraScreenModel; every
// action goes to the screen controller.
Rectangle {
    id: root
    required property CameraView screen
    readonly property alias model: screenModel
    readonly property var cameraInfo: screen.cameraInfo
    // The thumbnail was clicked; the screen's library picker opens with it.
    signal pickRequested(bool isVideo)
    readonly property alias libraryPicker: cameraLibraryPicker

    color: "black"
    enabled: screenModel.isEnabled
    implicitWidth: 390
    implicitHeight: 844

    CameraScreenModel { id: screenModel; screen: root.screen }
    CameraLibraryPicker { id: cameraLibraryPicker }
    onPickRequested: isVideo => cameraLibraryPicker.pick(isVideo)
    Component.onCompleted: screen.appear()
    Component.onDestruction: if (screen) screen.disappear()

    component RotateHint: Column {
        objectName: "rotateHint"
        spacing: 20
        opacity: screenModel.rotateHintOpacity
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 34; height: 34
            name: "rectangle.portrait.rotate"
            color: "white"
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Rotate iPhone to landscape")
            color: "white"
            font.pixelSize: 17
        }
    }

    component SettingsBar: CameraSettingsBar {
        objectName: "settingsBar"
        cameraInfo: root.cameraInfo
        iPad: screenModel.iPad
        opacity: screenModel.controlsShown ? 1 : 0
        enabled: screenModel.controlsShown
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        onUpdateCameraSettings: root.screen.updateCameraSettings()
    }

    // The framed preview: blurred content below, mask and countdown above.
    Item {
        id: previewBlock
        objectName: "previewBlock"
        readonly property real availableWidth: screenModel.iPad ? root.width - 200 : root.width
        readonly property real availableHeight: screenModel.iPad ? root.height : root.height - 44 - 200
        readonly property real fitWidth: Math.min(availableWidth, availableHeight * screenModel.previewAspect)
        width: fitWidth
        height: fitWidth / screenModel.previewAspect
        x: (root.width - width) / 2
        y: screenModel.iPad || screenModel.isAwkwardMode
           ? (root.height - height) / 2 - (screenModel.isAwkwardMode && !screenModel.iPad ? 70 : 0)
           : 44
        clip: true

        Item {
            id: previewContent
            anchors.fill: parent
            visible: blur.radius === 0
            Rectangle {
                objectName: "noCameraPlaceholder"
                anchors.fill: parent
                color: "black"
                opacity: screenModel.placeholderOpacity
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: -40
                    width: 40; height: 40
                    name: "video.slash"
                    color: "white"
                }
            }
            CameraPreviewView {
                id: preview
                objectName: "preview"
                anchors.fill: parent
                screen: root.screen
            }
            GridOverlay {
                objectName: "grid"
                anchors.fill: parent
                visible: screenModel.showsGrid
                opacity: screenModel.gridOpacity
            }
            LevelLine {
                objectName: "levelLine"
                anchors.centerIn: parent
                width: 198
                height: parent.height
                visible: screenModel.showsLevelLine
                opacity: screenModel.levelLineOpacity
                cameraInfo: root.cameraInfo
                iPad: screenModel.iPad
            }
            Rectangle {
                objectName: "captureBlackout"
                anchors.fill: parent
                color: "black"
                opacity: screenModel.showCaptureAnimation ? 1 : 0
            }
        }
        FastBlur {
            id: blur
            objectName: "previewBlur"
            anchors.fill: parent
            source: previewContent
            radius: screenModel.blurRadius * 2
            visible: radius > 0
            transparentBorder: false
        }
        PreviewMaskOverlay {
            objectName: "previewMask"
            anchors.fill: parent
            visible: screenModel.showsMask
            rotateDegree: screenModel.lensAngle
        }
        Loader {
            anchors.fill: parent
            active: screenModel.isCountingDown
            sourceComponent: CountdownOverlay {
                objectName: "countdown"
                initialCount: screenModel.countdownInitialCount
                angle: screenModel.countdownRotation
                onCompleted: root.screen.countdownCompleted()
                onCancelled: root.screen.countdownCancelled()
            }
        }
        // The side readout, its centre 24 points inside the edge.
        CameraDurationView {
            id: sideReadout
            objectName: "sideReadout"
            model: screenModel
            visible: screenModel.showsSideReadout
            rotation: screenModel.orientationAngle
            anchors.verticalCenter: parent.verticalCenter
            x: screenModel.isLandscapeLeft ? -width / 2 + 24 : parent.width - width / 2 - 24
            onWidthChanged: if (visible) root.screen.durationOffset = width / 2
            onVisibleChanged: if (visible) root.screen.durationOffset = width / 2
        }
    }

    // Phone: the top bar and the control column.
    Item {
        objectName: "topBar"
        visible: !screenModel.iPad
        width: root.width
        height: 44
        SettingsBar { anchors.fill: parent; visible: !screenModel.iPad }
        CameraDurationView {
            objectName: "portraitReadout"
            model: screenModel
            anchors.centerIn: parent
            visible: screenModel.showsPortraitReadout
            rotation: screenModel.orientationAngle
        }
    }
    RotateHint {
        anchors.centerIn: parent
    }
    Column {
        objectName: "controlColumn"
        visible: !screenModel.iPad
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 34
        width: root.width
        spacing: 8
        CameraModeSwitcher {
            objectName: "modeSwitcher"
            anchors.horizontalCenter: parent.horizontalCenter
            cameraInfo: root.cameraInfo
            iPad: false
            opacity: screenModel.controlsShown ? 1 : 0
            enabled: screenModel.controlsShown
            onUpdateCameraSettings: root.screen.updateCameraSettings()
        }
        CameraCaptureView {
            objectName: "captureBar"
            width: root.width
            height: 72
            model: screenModel
            cameraInfo: root.cameraInfo
            onToggleRecord: root.screen.toggleRecordAction()
            onCapturePhoto: root.screen.capturePhotoAction()
            onUpdateCameraSettings: root.screen.updateCameraSettings()
            onPickRequested: isVideo => root.pickRequested(isVideo)
        }
    }

    // Tablet: the readout at the top, the settings bar and the capture column at the sides.
    CameraDurationView {
        objectName: "padReadout"
        model: screenModel
        visible: screenModel.showsPadReadout
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
    }
    SettingsBar {
        visible: screenModel.iPad
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 60
        height: Math.min(600, root.height)
    }
    CameraCaptureView {
        objectName: "padCaptureBar"
        visible: screenModel.iPad
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 120
        height: Math.min(600, root.height)
        model: screenModel
        cameraInfo: root.cameraInfo
        onToggleRecord: root.screen.toggleRecordAction()
        onCapturePhoto: root.screen.capturePhotoAction()
        onUpdateCameraSettings: root.screen.updateCameraSettings()
        onPickRequested: isVideo => root.pickRequested(isVideo)
    }

    // The library picker's sheet and access alert over the whole screen,
    // only while one of them shows.
    Loader {
        objectName: "libraryPickerSheet"
        anchors.fill: parent
        z: 100
        readonly property var picker: cameraLibraryPicker.picker
        active: picker !== null && (picker.isPresenting || picker.showAlert)
        sourceComponent: LibraryPhotoPicker { picker: cameraLibraryPicker.picker }
    }
}
