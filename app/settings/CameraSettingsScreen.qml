import QtQuick
import QtQuick.Controls
import Lumo.App
import Lumo.UI

// The "Camera Settings" page over a CameraSettingsModel.
Page {
    id: screen
    required property CameraSettingsModel model
    title: qsTr("Camera Settings")
    background: Rectangle { color: "black" }
    palette.highlight: ThemeColor.themeFill2

    Component.onCompleted: screen.model.appeared()
    Component.onDestruction: screen.model.disappeared()
    Connections {
        target: Qt.application
        function onStateChanged() { screen.model.applicationStateChanged(Qt.application.state) }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.height + 32
        Column {
            id: content
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 24

            SettingsSection {
                objectName: "commonSection"
                title: qsTr("Common Settings")
                SettingsSwitchRow {
                    objectName: "openCameraAtLaunch"
                    label: qsTr("Open Camera At Launch")
                    checked: screen.model.openCameraAtLaunch
                    onToggled: function(on) { screen.model.openCameraAtLaunch = on }
                }
                SettingsChoiceRow {
                    objectName: "compatibility"
                    visible: screen.model.compatibilityVisible
                    height: visible ? 48 : 0
                    label: qsTr("Compatability Mode")
                    choice: screen.model.compatibility
                }
                SettingsChoiceRow {
                    objectName: "defaultCameraMode"
                    label: qsTr("Default Camera Mode")
                    choice: screen.model.defaultCameraMode
                }
                Item {
                    objectName: "makerRow"
                    width: parent.width
                    height: 48
                    Label {
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Maker")
                        color: "white"
                        font.pixelSize: 17
                    }
                    TextField {
                        id: makerField
                        objectName: "maker"
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width * 0.55
                        horizontalAlignment: Text.AlignRight
                        color: ThemeColor.themeFill2
                        background: null
                        text: screen.model.maker
                        onTextEdited: screen.model.maker = text
                        onAccepted: focus = false
                    }
                }
                SettingsSwitchRow {
                    objectName: "addLocation"
                    label: qsTr("Add Location")
                    checked: screen.model.locationOn
                    onToggled: function(on) { screen.model.locationOn = on }
                }
            }
            SettingsSection {
                objectName: "videoCaptureSection"
                visible: screen.model.videoCaptureVisible
                title: qsTr("Video Capture")
                SettingsChoiceRow {
                    objectName: "videoResolution"
                    label: qsTr("Video Resolution")
                    choice: screen.model.videoResolution
                }
            }
            SettingsSection {
                objectName: "compositionSection"
                visible: screen.model.compositionVisible
                title: qsTr("Composition")
                SettingsSwitchRow {
                    objectName: "grid"
                    label: qsTr("Grid")
                    checked: screen.model.gridOn
                    onToggled: function(on) { screen.model.gridOn = on }
                }
                SettingsSwitchRow {
                    objectName: "level"
                    label: qsTr("Level")
                    checked: screen.model.levelOn
                    onToggled: function(on) { screen.model.levelOn = on }
                }
            }
        }
    }
}
