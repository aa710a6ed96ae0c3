import QtQuick
import Lumo.UI

// The round stereo badge beside the duration readout: red with a white
// symbol while recording, white with a black one otherwise.
Item {
    id: root
    property bool isRecording: false
    implicitWidth: 30
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.isRecording ? "red" : "white"
    }
    SymbolIcon {
        anchors.centerIn: parent
        width: 16
        height: 16
        name: "visionpro"
        color: root.isRecording ? "white" : "black"
    }
}
