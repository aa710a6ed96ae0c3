import QtQuick
import Qt5Compat.GraphicalEffects
import Lumo.UI
import Lumo.Camera
import Lumo.Media
import Lumo.Transcoding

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
    // The library picker covers the screen: its controls take neither a
    // click nor the keyboard meanwhile.
    readonly property bool covered: pickerSheet.active

    color: "black"
    // While the camera is set up only the shutter and the record button take
    // a press (held until the camera takes it): every other control waits.
    readonly property bool controlsEnabled: screenModel.isEnabled
    implicitWidth: 390
    implicitHeight: 844

    CameraScreenModel { id: screenModel; screen: root.screen }
    CameraLibraryPicker { id: cameraLibraryPicker }
    // The control that lost the focus to the library picker (its thumbnail,
    // the picker's opener) has it again once the picker closes.
    FocusReturn {
        controls: [topBar, controlColumn, padSettingsBar, padCaptureBar]
        covered: root.covered
    }
    onPickRequested: isVideo => cameraLibraryPicker.pick(isVideo)
    // The application's state is the scene phase; its first value does
    // nothing. A host may bind its own.
    property int applicationState: Qt.application.state
    onApplicationStateChanged: screen.setApplicationState(applicationState)
    Component.onCompleted: {
        screen.setApplicationState(applicationState)
        screen.appear()
    }
    Component.onDestruction: if (screen) screen.disappear()

    // What of the window's notices lies over the screen (nothing where the
    // window lays its screens out below them): what the camera has to say
    // comes below it.
    readonly property real noticeShift: Math.max(0, WindowNotices.screenInset + 8 - (screenModel.iPad ? 60 : 96))

    // What the recording's end had to say (saved, and how many pairs the
    // encoder could not take), for a few seconds.
    Rectangle {
        objectName: "recordingMessage"
        z: 50
        visible: root.screen.recordingMessage.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: (screenModel.iPad ? 60 : 96) + root.noticeShift
        width: Math.min(root.width - 48, messageText.implicitWidth + 24)
        height: messageText.implicitHeight + 16
        radius: 8
        color: Qt.rgba(0.11, 0.11, 0.12, 0.85)
        Text {
            id: messageText
            objectName: "recordingMessageText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 72)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: root.screen.recordingMessage
            color: "white"
            font.pixelSize: 14
        }
        Timer {
            running: parent.visible
            interval: 4000
            onTriggered: root.screen.clearRecordingMessage()
        }
    }

    // Why a capture failed (a photo or movie the library refused, kept
    // pending), for as long as it takes to read it.
    Rectangle {
        objectName: "captureError"
        z: 50
        visible: root.cameraInfo.captureError.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: (screenModel.iPad ? 120 : 156) + root.noticeShift
        width: Math.min(root.width - 48, captureErrorText.implicitWidth + 24)
        height: captureErrorText.implicitHeight + 16
        radius: 8
        color: Qt.rgba(0.11, 0.11, 0.12, 0.85)
        Text {
            id: captureErrorText
            objectName: "captureErrorText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 72)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            text: root.cameraInfo.captureError
            color: "white"
            font.pixelSize: 14
        }
        Timer {
            running: parent.visible
            interval: 4000 + 60 * root.cameraInfo.captureError.length
            onTriggered: root.cameraInfo.captureError = ""
        }
    }

    // Contrast 2 while HDR video is active, on the items the arrangement names.
    component HdrContrast: ContrastEffect { contrast: screenModel.hdrContrast }

    component RotateHint: Item {
        id: hint
        objectName: "rotateHint"
        // The phone raises the hint's contrast here and again with its column.
        property bool raisesContrast: false
        readonly property real contrast: raisesContrast ? screenModel.hdrContrast : 1
        implicitWidth: hintColumn.implicitWidth
        implicitHeight: hintColumn.implicitHeight
        // The countdown takes the middle of the screen while it runs.
        opacity: screenModel.isCountingDown ? 0 : screenModel.rotateHintOpacity
        layer.enabled: contrast !== 1
        layer.effect: HdrContrast {}
        Column {
            id: hintColumn
            spacing: 20
            layer.enabled: true
            layer.effect: SoftShadow { blurRadius: 10 }
            SymbolIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 34; height: 34
                name: "rectangle.portrait.rotate"
                color: "white"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTranslate("Localizable", "Rotate iPhone to landscape")
                color: "white"
                font.pixelSize: 28
            }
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
    // Its ratio eases in and out when the preview ratio changes.
    Item {
        id: previewBlock
        objectName: "previewBlock"
        enabled: root.controlsEnabled
        property real shownRatio: screenModel.previewRatio
        Behavior on shownRatio {
            NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        }
        // On a phone it ends above the capture bar, which stands at the
        // screen's bottom however tall the screen is; the mode labels lie
        // over its lowest edge, as they always have.
        readonly property rect frame: screenModel.previewFrame(shownRatio, root.width, root.height,
                                                               screenModel.previewAspectIsRatio,
                                                               screenModel.isAwkwardMode,
                                                               controlColumn.y + phoneCaptureBar.y)
        x: frame.x
        y: frame.y
        width: frame.width
        height: frame.height
        clip: true

        Item {
            id: previewContent
            anchors.fill: parent
            Rectangle {
                objectName: "noCameraPlaceholder"
                anchors.fill: parent
                color: "black"
                opacity: screenModel.placeholderOpacity
                SymbolIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: -40
                    width: 34; height: 34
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
            Item {
                objectName: "previewOverlays"
                anchors.fill: parent
                readonly property real contrast: screenModel.hdrContrast
                layer.enabled: contrast !== 1
                layer.effect: HdrContrast {}
                GridOverlay {
                    objectName: "grid"
                    anchors.fill: parent
                    visible: screenModel.showsGrid
                    opacity: screenModel.gridOpacity
                }
                // Made only while shown: a level line polls the motion
                // sensor for as long as it exists.
                Loader {
                    objectName: "levelLineLoader"
                    anchors.fill: parent
                    active: screenModel.showsLevelLine
                    sourceComponent: LevelLine {
                        objectName: "levelLine"
                        anchors.centerIn: parent
                        width: 198
                        height: parent.height
                        opacity: screenModel.levelLineOpacity
                        cameraInfo: root.cameraInfo
                        iPad: screenModel.iPad
                    }
                }
            }
            Rectangle {
                id: blackout
                objectName: "captureBlackout"
                anchors.fill: parent
                color: "black"
                // Every shot blacks the preview out at once and for long
                // enough to be seen, however soon the request returns: the
                // black stays 150 ms from the first frame that shows it (the
                // second swapped, as one may have been drawn already), so a
                // machine busy with the photo cannot skip it.
                readonly property bool capturing: screenModel.showCaptureAnimation
                property bool flashing: false
                property int framesSwapped: 0
                opacity: capturing || flashing ? 1 : 0
                onCapturingChanged: if (capturing) { flashing = true; framesSwapped = 0; flashTimer.stop() }
                Timer {
                    id: flashTimer
                    interval: 150
                    onTriggered: blackout.flashing = false
                }
                // Where no frame is drawn at all (a hidden window), the black
                // goes all the same.
                Timer {
                    interval: 2000
                    running: blackout.flashing
                    onTriggered: blackout.flashing = false
                }
                Connections {
                    target: blackout.Window.window
                    enabled: blackout.flashing && blackout.framesSwapped < 2
                    function onFrameSwapped() {
                        if (++blackout.framesSwapped === 2)
                            flashTimer.restart()
                    }
                }
            }
        }
        // While blurred the sharp preview is not drawn, yet still takes the
        // clicks that focus.
        ShaderEffectSource {
            id: previewTexture
            anchors.fill: parent
            sourceItem: previewContent
            hideSource: blur.visible
            live: blur.visible
            visible: false
        }
        // Radius 30 taken as the Gaussian's deviation, in two passes (a
        // narrow one, then the wide one); the edges fade to the black behind
        // (the blur is not opaque).
        readonly property var blurPasses: screenModel.blurPasses(screenModel.blurRadius)
        GaussianBlur {
            id: narrowBlur
            anchors.fill: parent
            source: previewTexture
            radius: previewBlock.blurPasses[0].radius
            samples: previewBlock.blurPasses[0].samples
            deviation: previewBlock.blurPasses[0].deviation
            visible: false
            transparentBorder: true
        }
        GaussianBlur {
            id: blur
            objectName: "previewBlur"
            anchors.fill: parent
            source: narrowBlur
            radius: previewBlock.blurPasses[1].radius
            samples: previewBlock.blurPasses[1].samples
            deviation: previewBlock.blurPasses[1].deviation
            visible: screenModel.blurRadius > 0
            transparentBorder: true
        }
        PreviewMaskOverlay {
            objectName: "previewMask"
            anchors.fill: parent
            visible: screenModel.showsMask
            rotateDegree: screenModel.lensAngle
            readonly property real contrast: screenModel.hdrContrast
            layer.enabled: visible && contrast !== 1
            layer.effect: HdrContrast {}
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
    }
    // The side readout (phone, landscape): its centre 24 points inside the
    // preview's left or right edge.
    CameraDurationView {
        id: sideReadout
        objectName: "sideReadout"
        model: screenModel
        visible: screenModel.showsSideReadout
        rotation: screenModel.orientationAngle
        // A phone turns its controls with the device, animated.
        Behavior on rotation {
            enabled: !screenModel.iPad
            NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        }
        y: previewBlock.y + (previewBlock.height - height) / 2
        x: (screenModel.isLandscapeLeft ? previewBlock.x : previewBlock.x + previewBlock.width - width)
           + screenModel.sideReadoutOffset
        readonly property real contrast: screenModel.hdrContrast
        layer.enabled: visible && contrast !== 1
        layer.effect: HdrContrast {}
        // The offset changes the screen model, whose change re-reads this
        // readout's visibility: written after the change is over, not inside it.
        function reportOffset() { if (visible) root.screen.durationOffset = width / 2 }
        onWidthChanged: Qt.callLater(reportOffset)
        onVisibleChanged: Qt.callLater(reportOffset)
    }

    // Phone: the top bar and the control column.
    Item {
        id: topBar
        objectName: "topBar"
        visible: !screenModel.iPad
        enabled: !root.covered && root.controlsEnabled
        width: root.width
        height: 44
        readonly property real contrast: screenModel.hdrContrast
        layer.enabled: visible && contrast !== 1
        layer.effect: HdrContrast {}
        SettingsBar { anchors.fill: parent; visible: !screenModel.iPad }
        CameraDurationView {
            objectName: "portraitReadout"
            model: screenModel
            anchors.centerIn: parent
            visible: screenModel.showsPortraitReadout
            rotation: screenModel.orientationAngle
            // A phone turns its controls with the device, animated.
            Behavior on rotation {
                enabled: !screenModel.iPad
                NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
            }
        }
    }
    Item {
        id: controlColumn
        objectName: "controlColumn"
        visible: !screenModel.iPad
        enabled: visible && !root.covered
        anchors.fill: parent
        anchors.topMargin: 44
        readonly property real contrast: screenModel.hdrContrast
        layer.enabled: visible && contrast !== 1
        layer.effect: HdrContrast {}
        // The hint in the middle of the room above the switcher.
        Item {
            anchors.top: parent.top
            anchors.bottom: phoneSwitcher.top
            width: parent.width
            RotateHint {
                anchors.centerIn: parent
                raisesContrast: true
                visible: !screenModel.iPad
            }
        }
        CameraModeSwitcher {
            id: phoneSwitcher
            objectName: "modeSwitcher"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: phoneCaptureBar.top
            anchors.bottomMargin: 8
            cameraInfo: root.cameraInfo
            iPad: false
            opacity: screenModel.controlsShown ? 1 : 0
            enabled: screenModel.controlsShown && root.controlsEnabled
            onUpdateCameraSettings: root.screen.updateCameraSettings()
        }
        CameraCaptureView {
            id: phoneCaptureBar
            objectName: "captureBar"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 34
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

    // Tablet: the readout at the top centre, the hint in the middle, the
    // settings bar at the left and the capture column at the right.
    CameraDurationView {
        objectName: "padReadout"
        model: screenModel
        visible: screenModel.showsPadReadout
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
    }
    RotateHint {
        anchors.centerIn: parent
        visible: screenModel.iPad
    }
    SettingsBar {
        id: padSettingsBar
        visible: screenModel.iPad
        enabled: screenModel.controlsShown && !root.covered && root.controlsEnabled
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 60
    }
    CameraCaptureView {
        id: padCaptureBar
        objectName: "padCaptureBar"
        visible: screenModel.iPad
        enabled: !root.covered
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 120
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
        id: pickerSheet
        objectName: "libraryPickerSheet"
        anchors.fill: parent
        z: 100
        readonly property var picker: cameraLibraryPicker.picker
        active: picker !== null && (picker.isPresenting || picker.showAlert)
        sourceComponent: LibraryPhotoPicker { picker: cameraLibraryPicker.picker; topInset: WindowNotices.screenInset }
    }
}
