import QtQuick
import Lumo.UI

// Puts a film-grain layer (NoiseView) behind the views it wraps, at their
// full size. Defaults: white squares of 0.6 points at opacity 0.06, one grain
// per 100 grain areas (density 0.01).
Item {
    id: background

    property real density: 0.01
    property real grainSize: 0.6
    property color color: Qt.rgba(1, 1, 1, 0.06)
    property string shape: "square"
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    NoiseView {
        objectName: "noiseLayer"
        anchors.fill: parent
        density: background.density
        grainSize: background.grainSize
        color: background.color
        shape: background.shape
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
