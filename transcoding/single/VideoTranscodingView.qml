import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Lumo.UI
import Lumo.Transcoding

// The single movie conversion page: the player with the input movie, its
// card, the parameter list and "Transcoding"; while a job runs the content
// is blurred under the export card, whose Cancel stops the engine. The
// decisions and the job live in VideoTranscodingViewModel.
Page {
    id: screen
    // The page's models, shared with whoever opened it; the page owns neither.
    property QtObject inputModel
    property QtObject outputModel
    property bool isSingle: false
    signal backRequested()

    readonly property VideoTranscodingViewModel model: screenModel
    readonly property bool fullScreen: screenModel.isFullScreen
    readonly property bool transcoding: screenModel.isTranscoding
    // Effects need a shader-capable scene graph; the software one draws the
    // content unblurred instead of not at all.
    readonly property bool effectsAvailable: GraphicsInfo.api !== GraphicsInfo.Software

    title: qsTranslate("Localizable", "Video Transcoding")
    palette.highlight: "#0a84ff"
    background: Rectangle { color: screen.fullScreen ? "black" : ThemeColor.themeBg1 }

    VideoTranscodingViewModel {
        id: screenModel
        objectName: "videoTranscodingModel"
        inputVideoTranscodingModel: screen.inputModel
        outputVideoTranscodingModel: screen.outputModel
        isSingle: screen.isSingle
    }

    header: ToolBar {
        objectName: "navigationBar"
        implicitHeight: 44
        visible: !screen.transcoding && !screen.fullScreen
        background: Rectangle { color: ThemeColor.themeBg1 }
        ToolButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: qsTranslate("Localizable", "Back")
            palette.buttonText: "#0a84ff"
            onClicked: screen.backRequested()
            Keys.onReturnPressed: screen.backRequested()
            Keys.onEnterPressed: screen.backRequested()
            FocusRing {
                gap: -2
                shown: backButton.visualFocus
            }
        }
        Label {
            anchors.centerIn: parent
            text: screen.title
            color: "white"
            font.pixelSize: 17
            font.bold: true
        }
    }

    // Shown once, hidden once: pushed over by another page counts as hidden.
    property bool appeared: false
    function appearOnce() {
        if (!appeared) {
            appeared = true
            screenModel.appear()
        }
    }
    function disappearOnce() {
        if (appeared) {
            appeared = false
            screenModel.disappear()
        }
    }
    Component.onCompleted: if (!StackView.view) appearOnce()
    StackView.onActivated: appearOnce()
    StackView.onDeactivated: disappearOnce()
    Component.onDestruction: disappearOnce()

    // The control that started the job ("Transcoding") has the focus again
    // once the job ends or is cancelled.
    FocusReturn {
        controls: [content]
        covered: screen.transcoding
    }

    Item {
        id: content
        objectName: "content"
        anchors.fill: parent
        // Nothing below the card reacts while a job runs.
        enabled: !screen.transcoding

        Column {
            anchors.fill: parent
            spacing: 0

            Rectangle {
                id: playerPanel
                objectName: "playerPanel"
                x: screen.fullScreen ? 0 : 18
                width: parent.width - 2 * x
                height: screen.fullScreen ? content.height : panelColumn.implicitHeight
                radius: screen.fullScreen ? 0 : 10
                color: screen.fullScreen ? "transparent" : ThemeColor.themeBg2
                clip: true

                Column {
                    id: panelColumn
                    width: parent.width
                    Rectangle {
                        width: parent.width
                        height: screen.fullScreen ? playerPanel.height : width * 9 / 16
                        color: "black"
                        SpatialVideoPlayerView {
                            objectName: "player"
                            anchors.fill: parent
                            model: screenModel.player
                        }
                    }
                    VideoInfoView {
                        objectName: "infoCard"
                        width: parent.width
                        visible: !screen.fullScreen
                        model: screen.inputModel
                        showDetail: true
                    }
                }
            }

            Column {
                objectName: "formColumn"
                visible: !screen.fullScreen
                width: parent.width
                height: parent.height - playerPanel.height
                topPadding: 8
                VideoTranscodingParamView {
                    objectName: "paramList"
                    width: parent.width
                    height: parent.height - transcodeButton.height - 24 - (failureReason.visible ? failureReason.height : 0)
                    inputVideoTranscodingModel: screen.inputModel
                    outputVideoTranscodingModel: screen.outputModel
                }
                // Why the last job saved nothing, until the next one starts.
                Label {
                    id: failureReason
                    objectName: "failureReason"
                    x: 18
                    width: parent.width - 36
                    bottomPadding: 6
                    visible: text.length > 0
                    text: screenModel.failureReason
                    wrapMode: Text.Wrap
                    color: screenModel.wasCancelled ? "#ebebf5" : "#ff453a"
                    font.pixelSize: 13
                }
                Button {
                    id: transcodeButton
                    objectName: "transcodeButton"
                    x: 16
                    width: parent.width - 32
                    height: 50
                    enabled: !screen.transcoding
                    onClicked: screenModel.transcode()
                    Keys.onReturnPressed: screenModel.transcode()
                    Keys.onEnterPressed: screenModel.transcode()
                    FocusRing {
                        shown: transcodeButton.visualFocus
                    }
                    contentItem: Text {
                        text: qsTranslate("Localizable", "Transcoding")
                        color: "white"
                        font.pixelSize: 17
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle { radius: 10; color: "#0a84ff"; opacity: transcodeButton.enabled ? 1 : 0.5 }
                }
            }
        }
    }

    ShaderEffectSource {
        id: contentTexture
        anchors.fill: content
        sourceItem: content
        hideSource: blur.visible
        live: true
        visible: false
    }
    FastBlur {
        id: blur
        objectName: "contentBlur"
        anchors.fill: content
        source: contentTexture
        radius: 20
        transparentBorder: true
        visible: screen.transcoding && screen.effectsAvailable
    }

    ExportView {
        objectName: "exportCard"
        anchors.fill: parent
        visible: screen.transcoding
        enabled: visible
        title: screenModel.exportTitle
        showTips: true
        counter: ""
        progress: screenModel.transcodingProgress
        percent: screenModel.progressPercent
        onCancelClicked: screenModel.cancel()
    }
}
