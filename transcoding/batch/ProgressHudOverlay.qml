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

    Rectangle {
        anchors.centerIn: parent
        // The spinner's box takes no touches either: they reach the screen.
        enabled: ProgressHud.blocksTouches
        width: Math.max(120, content.implicitWidth + 32)
        height: content.implicitHeight + 32
        radius: 12
        color: "#cc202020"

        Column {
            id: content
            anchors.centerIn: parent
            spacing: 8

            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: ProgressHud.mode === "busy"
                visible: running
            }
            ProgressBar {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: ProgressHud.mode === "progress"
                from: 0
                to: 1
                value: Math.max(0, ProgressHud.progress)
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: ProgressHud.mode === "success" || ProgressHud.mode === "failure"
                text: ProgressHud.mode === "success" ? "\u2713" : "\u2715"
                color: "white"
                font.pixelSize: 28
            }
            Label {
                objectName: "progressHudText"
                anchors.horizontalCenter: parent.horizontalCenter
                // Long texts wrap inside the window.
                width: Math.min(implicitWidth, Math.max(88, root.width - 96))
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: ProgressHud.text
                color: "white"
                visible: text.length > 0
            }
        }
    }
}
