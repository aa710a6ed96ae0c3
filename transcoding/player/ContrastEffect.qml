import QtQuick

// Scales every colour's distance from middle grey by `contrast` (1 leaves
// the picture as it is), on the layer of the item it is the effect of.
ShaderEffect {
    property real contrast: 1
    fragmentShader: "qrc:/qt-project.org/imports/Lumo/Transcoding/player/shaders/contrast.frag.qsb"
}
