import QtQuick
import QtQuick.Controls
import Lumo.App
import Lumo.UI

// The "Camera Settings" page over a CameraSettingsModel.
Page {
    id: screen
    required property CameraSettingsModel model
    title: qsTranslate("Localizable", "Camera Settings")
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
                title: qsTranslate("Localizable", "Common Settings")
                SettingsSwitchRow {
                    objectName: "openCameraAtLaunch"
                    label: qsTranslate("Localizable", "Open Camera At Launch")
                    checked: screen.model.openCameraAtLaunch
                    onToggled: function(on) { screen.model.openCameraAtLaunch = on }
                }
                SettingsChoiceRow {
                    objectName: "compatibility"
                    visible: screen.model.compatibilityVisible
                    height: visible ? 48 : 0
                    label: qsTranslate("Localizable", "Compatability Mode")
                    choice: screen.model.compatibility
                }
                SettingsChoiceRow {
                    objectName: "defaultCameraMode"
                    label: qsTranslate("Localizable", "Default Camera Mode")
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
                        text: qsTranslate("Localizable", "Maker")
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
                        FocusRing {
                            gap: 0
                            shown: makerField.activeFocus
                        }
                    }
                }
                SettingsSwitchRow {
                    objectName: "addLocation"
                    label: qsTranslate("Localizable", "Add Location")
                    checked: screen.model.locationOn
                    onToggled: function(on) { screen.model.locationOn = on }
                }
            }
            SettingsSection {
                objectName: "videoCaptureSection"
                visible: screen.model.videoCaptureVisible
                title: qsTranslate("Localizable", "Video Capture")
                SettingsChoiceRow {
                    objectName: "videoResolution"
                    label: qsTranslate("Localizable", "Video Resolution")
                    choice: screen.model.videoResolution
                }
                Label {
                    objectName: "videoResolutionNote"
                    visible: text.length > 0
                    width: parent.width
                    leftPadding: 16
                    rightPadding: 16
                    bottomPadding: 8
                    wrapMode: Text.WordWrap
                    text: screen.model.videoResolutionNote
                    color: "white"
                    opacity: 0.7
                    font.pixelSize: 13
                }
            }
            SettingsSection {
                objectName: "compositionSection"
                visible: screen.model.compositionVisible
                title: qsTranslate("Localizable", "Composition")
                SettingsSwitchRow {
                    objectName: "grid"
                    label: qsTranslate("Localizable", "Grid")
                    checked: screen.model.gridOn
                    onToggled: function(on) { screen.model.gridOn = on }
                }
                SettingsSwitchRow {
                    objectName: "level"
                    label: qsTranslate("Localizable", "Level")
                    checked: screen.model.levelOn
                    onToggled: function(on) { screen.model.levelOn = on }
                }
            }
        }
    }
}
