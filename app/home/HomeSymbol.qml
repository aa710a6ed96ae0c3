import QtQuick

// The home screen's small line drawings, by symbol name: "gearshape",
// "info.circle", "chevron.right", "xmark", "cube", "folder", "film.stack",
// "photo.stack", and the rows' "sfsymbol.visionpro", "sfsymbol.movie",
// "sfsymbol.photo". Drawn in `color`, fitted into the item's square.
Canvas {
    id: symbol
    property string name
    property color color: "white"
    property real lineWidth: Math.max(1.5, Math.min(width, height) / 12)

    implicitWidth: 24
    implicitHeight: 24
    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = Math.min(width, height)
        ctx.translate((width - s) / 2, (height - s) / 2)
        ctx.scale(s / 24, s / 24)
        ctx.strokeStyle = symbol.color
        ctx.fillStyle = symbol.color
        ctx.lineWidth = symbol.lineWidth * 24 / s
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        function roundRect(x, y, w, h, r) {
            ctx.beginPath()
            ctx.moveTo(x + r, y)
            ctx.arcTo(x + w, y, x + w, y + h, r)
            ctx.arcTo(x + w, y + h, x, y + h, r)
            ctx.arcTo(x, y + h, x, y, r)
            ctx.arcTo(x, y, x + w, y, r)
            ctx.closePath()
        }
        switch (symbol.name) {
        case "gearshape":
            for (let i = 0; i < 8; ++i) {
                const a = i * Math.PI / 4
                ctx.beginPath()
                ctx.moveTo(12 + Math.cos(a) * 7, 12 + Math.sin(a) * 7)
                ctx.lineTo(12 + Math.cos(a) * 10.5, 12 + Math.sin(a) * 10.5)
                ctx.stroke()
            }
            ctx.beginPath(); ctx.arc(12, 12, 7, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.arc(12, 12, 3, 0, 2 * Math.PI); ctx.stroke()
            break
        case "info.circle":
            ctx.beginPath(); ctx.arc(12, 12, 10, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(12, 11); ctx.lineTo(12, 17); ctx.stroke()
            ctx.beginPath(); ctx.arc(12, 7.5, 1.2, 0, 2 * Math.PI); ctx.fill()
            break
        case "chevron.right":
            ctx.beginPath(); ctx.moveTo(9, 4); ctx.lineTo(16, 12); ctx.lineTo(9, 20); ctx.stroke()
            break
        case "xmark":
            ctx.beginPath(); ctx.moveTo(6, 6); ctx.lineTo(18, 18); ctx.moveTo(18, 6); ctx.lineTo(6, 18); ctx.stroke()
            break
        case "cube":
            ctx.beginPath()
            ctx.moveTo(12, 2); ctx.lineTo(21, 7); ctx.lineTo(21, 17); ctx.lineTo(12, 22)
            ctx.lineTo(3, 17); ctx.lineTo(3, 7); ctx.closePath()
            ctx.moveTo(3, 7); ctx.lineTo(12, 12); ctx.lineTo(21, 7); ctx.moveTo(12, 12); ctx.lineTo(12, 22)
            ctx.stroke()
            break
        case "folder":
            ctx.beginPath()
            ctx.moveTo(2, 6); ctx.lineTo(9, 6); ctx.lineTo(11, 8); ctx.lineTo(22, 8)
            ctx.lineTo(22, 20); ctx.lineTo(2, 20); ctx.closePath(); ctx.stroke()
            break
        case "film.stack":
        case "photo.stack":
            roundRect(6, 2, 12, 3, 1); ctx.stroke()
            roundRect(3, 7, 18, 15, 2); ctx.stroke()
            if (symbol.name === "film.stack") {
                ctx.beginPath(); ctx.moveTo(7, 7); ctx.lineTo(7, 22); ctx.moveTo(17, 7); ctx.lineTo(17, 22); ctx.stroke()
            } else {
                ctx.beginPath(); ctx.moveTo(5, 20); ctx.lineTo(10, 14); ctx.lineTo(13, 17); ctx.lineTo(16, 13)
                ctx.lineTo(20, 20); ctx.stroke()
            }
            break
        case "sfsymbol.visionpro":
            roundRect(2, 7, 20, 10, 5); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(10, 16); ctx.quadraticCurveTo(12, 13, 14, 16); ctx.stroke()
            break
        case "sfsymbol.movie":
            roundRect(2, 6, 14, 12, 2); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(16, 10); ctx.lineTo(22, 7); ctx.lineTo(22, 17); ctx.lineTo(16, 14); ctx.stroke()
            break
        case "sfsymbol.photo":
            roundRect(2, 4, 20, 16, 2); ctx.stroke()
            ctx.beginPath(); ctx.arc(8, 9, 2, 0, 2 * Math.PI); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(3, 18); ctx.lineTo(9, 13); ctx.lineTo(13, 16); ctx.lineTo(17, 12)
            ctx.lineTo(21, 16); ctx.stroke()
            break
        default:
            roundRect(3, 3, 18, 18, 3); ctx.stroke()
            break
        }
    }
}
