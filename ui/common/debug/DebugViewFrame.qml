import QtQuick
import Lumo.UI

// A layout aid: shows the content's frame in window coordinates,
// "(x, y, width, height)", over the content in small text of `color`, placed
// by `alignment` and never larger than the content. Follows every layout
// change.
Item {
    id: frameOverlay

    property color color: "red"
    property int alignment: Qt.AlignCenter
    default property alias content: contentLayer.data
    // The content's frame in window coordinates.
    property rect globalFrame: Qt.rect(0, 0, 0, 0)

    implicitWidth: contentLayer.childrenRect.width
    implicitHeight: contentLayer.childrenRect.height

    function refresh() {
        const origin = frameOverlay.mapToItem(null, 0, 0)
        const frame = globalFrame
        if (frame.x !== origin.x || frame.y !== origin.y || frame.width !== width || frame.height !== height)
            globalFrame = Qt.rect(origin.x, origin.y, width, height)
    }

    onWidthChanged: refresh()
    onHeightChanged: refresh()
    onXChanged: refresh()
    onYChanged: refresh()
    Component.onCompleted: refresh()

    // Moves of an ancestor change the frame too: look again at every frame.
    Connections {
        target: frameOverlay.Window.window
        function onAfterAnimating() {
            frameOverlay.refresh()
        }
    }

    Item {
        id: contentLayer
        anchors.fill: parent
    }

    Text {
        id: frameText
        objectName: "viewFrameText"
        text: DebugDescription.rect(frameOverlay.globalFrame)
        font.pixelSize: 8
        color: frameOverlay.color
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        clip: true
        width: Math.min(implicitWidth, frameOverlay.width)
        height: Math.min(implicitHeight, frameOverlay.height)
        x: (frameOverlay.alignment & Qt.AlignLeft) ? 0
           : (frameOverlay.alignment & Qt.AlignRight) ? frameOverlay.width - width
           : (frameOverlay.width - width) / 2
        y: (frameOverlay.alignment & Qt.AlignTop) ? 0
           : (frameOverlay.alignment & Qt.AlignBottom) ? frameOverlay.height - height
           : (frameOverlay.height - height) / 2
    }
}
