import QtQuick

// The way out of a full screen that the window's Escape presses, as it
// presses a screen's Back: there while `target` fills the screen, whether or
// not the bar with its full-screen button shows. `target` is a model with a
// writable isFullScreen.
Item {
    required property QtObject target
    objectName: "leaveFullScreen"
    visible: target !== null && target.isFullScreen
    function tapped() {
        target.isFullScreen = false
    }
}
