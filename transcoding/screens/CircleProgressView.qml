import QtQuick
import Lumo.Transcoding

// A task's state in 20 x 20: a green tick, a red cross, or a track with an
// arc that starts at twelve o'clock and grows clockwise with the progress.
Item {
    id: root
    // The task shown: reads its status name and progress.
    property var task: null
    property color backgroundColor: "gray"
    property color progressColor: "blue"
    property real lineWidth: 1.0

    readonly property string content: task ? TranscodingScreenFormat.ringContent(task.status) : "nothing"
    property real arcFraction: task ? TranscodingScreenFormat.arcFraction(task.progress) : 0
    Behavior on arcFraction { NumberAnimation { easing.type: Easing.Linear; duration: 200 } }

    implicitWidth: 20
    implicitHeight: 20
    width: 20
    height: 20

    Canvas {
        id: canvas
        anchors.fill: parent
        property string content: root.content
        property real fraction: root.arcFraction
        onContentChanged: requestPaint()
        onFractionChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const c = width / 2
            if (content === "arc") {
                const r = c - root.lineWidth / 2
                ctx.lineWidth = root.lineWidth
                ctx.lineCap = "butt"
                ctx.strokeStyle = root.backgroundColor
                ctx.beginPath()
                ctx.arc(c, c, r, 0, 2 * Math.PI)
                ctx.stroke()
                if (fraction > 0) {
                    ctx.lineCap = "round"
                    ctx.lineJoin = "round"
                    ctx.strokeStyle = root.progressColor
                    ctx.beginPath()
                    ctx.arc(c, c, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * fraction)
                    ctx.stroke()
                }
            } else if (content === "tick" || content === "cross") {
                const colour = content === "tick" ? "green" : "red"
                const r = c - 1
                ctx.lineWidth = 1.5
                ctx.strokeStyle = colour
                ctx.beginPath()
                ctx.arc(c, c, r, 0, 2 * Math.PI)
                ctx.stroke()
                ctx.beginPath()
                if (content === "tick") {
                    ctx.moveTo(width * 0.3, height * 0.52)
                    ctx.lineTo(width * 0.45, height * 0.67)
                    ctx.lineTo(width * 0.72, height * 0.36)
                } else {
                    ctx.moveTo(width * 0.33, height * 0.33)
                    ctx.lineTo(width * 0.67, height * 0.67)
                    ctx.moveTo(width * 0.67, height * 0.33)
                    ctx.lineTo(width * 0.33, height * 0.67)
                }
                ctx.stroke()
            }
        }
    }
}
