import QtQuick
import QtQuick.Controls
import Lumo.App

// The home screen as the window's root, in dark appearance, inside the page
// stack every page of the navigation path opens in.
Page {
    id: root
    objectName: "homeRoot"
    required property AppShell shell
    readonly property string preferredColorScheme: "dark"
    readonly property alias pageStack: pageStack

    palette.window: "#000000"
    palette.windowText: "#ffffff"
    palette.base: "#1c1c1e"
    palette.alternateBase: "#2c2c2e"
    palette.text: "#ffffff"
    palette.button: "#2c2c2e"
    palette.buttonText: "#ffffff"
    palette.placeholderText: "#8e8e93"
    background: Rectangle { color: "#000000" }

    PageStack {
        id: pageStack
        anchors.fill: parent
        shell: root.shell
    }
}
