import QtQuick
import QtQuick.Controls
import Lumo.App
import Lumo.UI

// The application's one window. Its root is the camera screen, with no page
// stack, while the navigation model's root flag is set, and the home screen
// with its page stack otherwise; a change of the flag replaces the root as
// a whole, so the new root starts with fresh state.
ApplicationWindow {
    id: window
    objectName: "rootWindow"
    required property AppShell shell
    width: 390
    height: 844
    visible: true
    title: "Lumo Stereo Shooter"
    color: "#000000"

    Loader {
        id: rootLoader
        objectName: "rootLoader"
        anchors.fill: parent
        sourceComponent: window.shell.navigationModel.isRootCamera ? cameraRoot : homeRoot
    }
    Component {
        id: cameraRoot
        CameraRoot { shell: window.shell }
    }
    Component {
        id: homeRoot
        HomeRoot { shell: window.shell }
    }

    // A screen that locks the orientation turns the window between its
    // portrait and landscape sizes.
    Connections {
        target: OrientationLock
        function onSupportedOrientationsUpdateRequested(mask) {
            const size = OrientationLock.windowSizeForMask(Qt.size(window.width, window.height), mask)
            window.width = size.width
            window.height = size.height
        }
    }
}
