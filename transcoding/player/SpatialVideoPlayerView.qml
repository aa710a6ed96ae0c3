import QtQuick
import Lumo.Transcoding

// The stereo video player: the engine's render view fitted 16:9 and the
// control bar along its bottom. A double click toggles full screen, a single
// click shows or hides the bar. State and loads live in the model.
Item {
    id: player

    required property SpatialVideoPlayerViewModel model

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    MouseArea {
        objectName: "tapArea"
        anchors.fill: parent
        onClicked: singleTap.restart()
        onDoubleClicked: {
            singleTap.stop()
            player.model.toggleFullScreen()
        }
    }
    // A single click counts once no second click can make it a double one.
    Timer {
        id: singleTap
        objectName: "singleTapTimer"
        interval: Qt.styleHints.mouseDoubleClickInterval
        onTriggered: player.model.toggleControlVisible()
    }

    LeaveFullScreen { target: player.model }

    SpatialPlayViewRep {
        objectName: "renderView"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(player.width, player.height * 16 / 9)
        height: width * 9 / 16
        onAppeared: player.model.registerWindowHook()
    }

    // A movie that gives no picture says why, over the black.
    Text {
        objectName: "playerError"
        anchors.centerIn: parent
        width: parent.width - 32
        visible: text.length > 0
        text: player.model.playbackControlHandler.errorMessage
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "#ff453a"
        font.pixelSize: 14
    }

    Rectangle {
        objectName: "controlBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 44
        color: Qt.rgba(0, 0, 0, 0.6)
        opacity: player.model.isControlVisible ? 1 : 0
        // Hidden is hidden: a transparent bar takes no clicks.
        enabled: player.model.isControlVisible
        Behavior on opacity { NumberAnimation { duration: 200 } }

        layer.enabled: player.model.controlContrast !== 1
        layer.effect: ContrastEffect {
            contrast: player.model.controlContrast
        }

        VideoPlayerControlView {
            objectName: "controls"
            anchors.fill: parent
            playbackControl: player.model.playbackControlHandler
            customActionButtons: [
                PreviewModeButton {
                    objectName: "previewModeButton"
                    visible: player.model.isSpatialVideo
                    previewMode: player.model.previewMode
                    onClicked: player.model.cyclePreviewMode()
                },
                FullScreenButton {
                    objectName: "fullScreenButton"
                    isFullScreen: player.model.isFullScreen
                    onClicked: player.model.toggleFullScreen()
                }
            ]
        }
    }
}
