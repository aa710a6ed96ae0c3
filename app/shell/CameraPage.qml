import QtQuick
import Lumo.App
import Lumo.Camera

// A camera screen over the given controller, fed the application's state as
// its scene phase.
Item {
    id: page
    objectName: "cameraPage"
    required property CameraView screen

    CameraScreen {
        anchors.fill: parent
        screen: page.screen
    }
    ScenePhaseFeed {
        screen: page.screen
    }
}
