import QtQuick
import QtQuick.Controls
import Lumo.Transcoding

// The window's progress overlay: a spinner that lets touches through, a
// progress display with text that blocks them, and short success and
// failure messages. Place it over the whole window, above every screen.
Item {
    id: root
    visible: ProgressHud.visible

    // Takes the touches only while the progress display shows.
    MouseArea {
        anchors.fill: parent
        enabled: ProgressHud.blocksTouches
        visible: enabled
        hoverEnabled: enabled
    }

    // Success and failure messages are read at a glance, over a busy form:
    // large type, a coloured mark, a plate that stands out from the dark
    // screens.
    readonly property bool showsMessage: ProgressHud.mode === "success" || ProgressHud.mode === "failure"

    Rectangle {
        objectName: "progressHudBox"
        anchors.centerIn: parent
        // The spinner's box takes no touches either: they reach the screen.
        enabled: ProgressHud.blocksTouches
        width: Math.min(Math.max(root.showsMessage ? 220 : 120, content.implicitWidth + 48), root.width - 32)
        height: content.implicitHeight + (root.showsMessage ? 48 : 32)
        radius: 16
        color: root.showsMessage ? "#2c2c2e" : "#cc202020"
        border.color: root.showsMessage ? "#636366" : "transparent"
        border.width: 1

        Column {
            id: content
            anchors.centerIn: parent
            spacing: root.showsMessage ? 12 : 8
            // What stands over the text: the spinner, bar or mark and their spacing.
            readonly property real aboveText: (busy.visible ? busy.height + spacing : 0)
                                              + (bar.visible ? bar.height + spacing : 0)
                                              + (mark.visible ? mark.height + spacing : 0)

            BusyIndicator {
                id: busy
                anchors.horizontalCenter: parent.horizontalCenter
                running: ProgressHud.mode === "busy"
                visible: running
            }
            ProgressBar {
                id: bar
                anchors.horizontalCenter: parent.horizontalCenter
                visible: ProgressHud.mode === "progress"
                from: 0
                to: 1
                value: Math.max(0, ProgressHud.progress)
            }
            Label {
                id: mark
                objectName: "progressHudMark"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.showsMessage
                text: ProgressHud.mode === "success" ? "\u2713" : "\u2715"
                color: ProgressHud.mode === "success" ? "#30d158" : "#ff453a"
                font.pixelSize: 44
                font.bold: true
            }
            Label {
                objectName: "progressHudText"
                anchors.horizontalCenter: parent.horizontalCenter
                // Long texts wrap inside the window; in a window too low
                // for them they take a smaller type rather than run off it.
                width: Math.min(implicitWidth, Math.max(88, root.width - 80))
                height: Math.min(implicitHeight, Math.max(font.pixelSize, root.height - 32 - (root.showsMessage ? 48 : 32)
                                                          - content.aboveText))
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                fontSizeMode: Text.Fit
                minimumPixelSize: 10
                text: ProgressHud.text
                color: "white"
                font.pixelSize: root.showsMessage ? 22 : 15
                font.bold: root.showsMessage
                visible: text.length > 0
            }
        }
    }
}
