import QtQuick
import Lumo.App

// The camera screen as the window's root: no page stack, a camera screen of
// its own that goes with the root.
Item {
    id: root
    objectName: "cameraRoot"
    required property AppShell shell

    CameraPage {
        anchors.fill: parent
        screen: root.shell.makeCameraView(root)
    }
}
