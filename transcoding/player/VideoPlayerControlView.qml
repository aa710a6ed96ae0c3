import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumo.UI
import Lumo.Transcoding

// The player's control bar: play/pause, the position, the scrubber (only for
// a movie of finite, positive length), the length, then the buttons the
// player hands in. Reads and drives the playback handler. Tab stops at each
// control, ringed inside its frame (the bar lies at the player's edge);
// Space or Return presses a button, the arrow keys move the scrubber.
Item {
    id: control

    required property SpatialEnginePlayerControlHandler playbackControl
    // Extra buttons at the trailing end, in order.
    property alias customActionButtons: trailing.data
    property PlaybackTimeFormatter timeRemainingFormatter: PlaybackTimeFormatter {}
    property color foreground: ThemeColor.themeFill1

    readonly property real duration: playbackControl.totalDuration
    readonly property bool hasDuration: isFinite(duration) && duration > 0

    function timeString(seconds) {
        return timeRemainingFormatter.timeString(seconds)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        AbstractButton {
            id: playPause
            objectName: "playPauseButton"
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            onClicked: control.playbackControl.togglePlayPause()
            Keys.onReturnPressed: control.playbackControl.togglePlayPause()
            Keys.onEnterPressed: control.playbackControl.togglePlayPause()
            FocusRing {
                gap: -2
                shown: playPause.visualFocus
            }
            contentItem: SymbolIcon {
                objectName: "playPauseIcon"
                name: control.playbackControl.isPlaying ? "pause.circle.fill" : "play.circle.fill"
                color: control.foreground
                width: 24
                height: 24
            }
            background: Item {}
            // The symbol is 24 points inside the 44-point frame.
            padding: 10
        }

        Text {
            objectName: "positionLabel"
            text: control.timeString(control.playbackControl.seekPosition)
            color: control.foreground
            font.family: "monospace"
            font.pixelSize: 12
            rightPadding: 8
        }

        Loader {
            objectName: "scrubberSlot"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            active: control.hasDuration
            sourceComponent: Slider {
                id: scrubber
                objectName: "scrubber"
                from: 0
                to: control.duration
                stepSize: 0.001
                padding: 0
                value: {
                    const position = control.playbackControl.seekPosition
                    return isFinite(position) && position > 0 ? position : 0
                }
                onMoved: control.playbackControl.seek(value)
                // An arrow key moves the position by a second, or by a tenth
                // of a movie shorter than ten seconds: each press moves the
                // handle visibly and a few presses cross a short movie. The
                // step size above stays fine, so a click or a drag still
                // lands where it is let go rather than on a whole step.
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Left && event.key !== Qt.Key_Right)
                        return
                    event.accepted = true
                    const step = Math.min(1, control.duration / 10)
                    const forward = (event.key === Qt.Key_Right) !== scrubber.mirrored
                    const target = Math.min(Math.max(scrubber.value + (forward ? step : -step), scrubber.from),
                                            scrubber.to)
                    if (target !== scrubber.value)
                        control.playbackControl.seek(target)
                }
                FocusRing {
                    gap: -2
                    shown: scrubber.visualFocus
                }

                background: Item {
                    implicitHeight: 44
                    width: scrubber.availableWidth
                    height: 44
                    Rectangle {
                        objectName: "unfilledTrack"
                        y: 20
                        width: parent.width
                        height: 4
                        radius: 2
                        color: ThemeColor.themeBg3
                    }
                    Rectangle {
                        objectName: "filledTrack"
                        y: 20
                        width: scrubber.visualPosition * parent.width
                        height: 4
                        radius: 2
                        color: Qt.rgba(1, 1, 1, 0.8)
                    }
                }
                handle: Item {
                    x: scrubber.leftPadding + scrubber.visualPosition * (scrubber.availableWidth - width)
                    width: 4
                    height: 44
                    // A touch area of 44 x 44 around the thin thumb.
                    containmentMask: Item {
                        x: -20
                        width: 44
                        height: 44
                    }
                    Rectangle {
                        y: 20
                        width: 4
                        height: 4
                        radius: 4
                        color: "white"
                        border.width: 1
                        border.color: Qt.rgba(0.5, 0.5, 0.5, 0.5)
                    }
                }
            }
        }
        Item {
            visible: !control.hasDuration
            Layout.fillWidth: true
        }

        Text {
            objectName: "lengthLabel"
            text: control.timeString(control.duration)
            color: control.foreground
            font.family: "monospace"
            font.pixelSize: 12
            leftPadding: 8
            rightPadding: 4
        }

        Row {
            id: trailing
            objectName: "customActionButtons"
            Layout.preferredHeight: 44
        }
    }
}
