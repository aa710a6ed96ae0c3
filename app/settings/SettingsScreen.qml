import QtQuick
import QtQuick.Controls
import Lumo.App
import Lumo.UI

// The "Settings" page. The shell pushes it with a SettingsScreenModel; inside
// a StackView it pushes its own sub-pages, otherwise it asks through the
// open… signals.
Page {
    id: screen
    required property SettingsScreenModel model
    signal openCameraSettings()
    signal openVideoTranscodingSettings()
    signal openAbout()

    title: qsTranslate("Localizable", "Settings")
    background: Rectangle { color: "black" }
    palette.highlight: ThemeColor.themeFill2

    function show(page, subModel, fallback) {
        if (screen.StackView.view)
            screen.StackView.view.push(Qt.resolvedUrl(page), { model: subModel })
        else
            fallback()
    }

    Connections {
        target: Qt.application
        function onStateChanged() { screen.model.applicationStateChanged(Qt.application.state) }
    }
    Component.onDestruction: screen.model.disappeared()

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
                objectName: "cameraSection"
                visible: screen.model.cameraSectionVisible
                title: qsTranslate("Localizable", "Camera")
                SettingsSwitchRow {
                    objectName: "openCameraAtLaunch"
                    label: qsTranslate("Localizable", "Open Camera At Launch")
                    checked: screen.model.openCameraAtLaunch
                    onToggled: function(on) { screen.model.openCameraAtLaunch = on }
                }
                SettingsSwitchRow {
                    objectName: "syntheticCamera"
                    label: qsTranslate("Localizable", "Synthetic Stereo Camera")
                    checked: screen.model.syntheticCamera
                    onToggled: function(on) { screen.model.syntheticCamera = on }
                }
                SettingsLinkRow {
                    objectName: "moreCameraSettings"
                    label: qsTranslate("Localizable", "More Camera Settings")
                    onClicked: screen.show("CameraSettingsScreen.qml", screen.model.cameraSettings, screen.openCameraSettings)
                }
            }
            SettingsSection {
                objectName: "videoTranscodingSection"
                title: qsTranslate("Localizable", "Video Transcoding")
                SettingsChoiceRow { objectName: "resolution"; label: qsTranslate("Localizable", "Resolution"); choice: screen.model.resolution }
                SettingsChoiceRow { objectName: "bitrate"; label: qsTranslate("Localizable", "Bitrate"); choice: screen.model.bitrate }
                SettingsLinkRow {
                    objectName: "moreVideoTranscodingSettings"
                    label: qsTranslate("Localizable", "More Video Transcoding Settings")
                    onClicked: screen.show("VideoTranscodingSettingsScreen.qml", screen.model.videoTranscodingSettings,
                                           screen.openVideoTranscodingSettings)
                }
            }
            SettingsSection {
                objectName: "imageTranscodingSection"
                title: qsTranslate("Localizable", "Image Transcoding")
                SettingsChoiceRow { objectName: "fileType"; label: qsTranslate("Localizable", "File Type"); choice: screen.model.fileType }
            }
            SettingsSection {
                objectName: "improveSection"
                title: qsTranslate("Localizable", "Improve this app")
                SettingsLinkRow {
                    objectName: "about"
                    label: qsTranslate("Localizable", "About")
                    onClicked: screen.show("../about/AboutScreen.qml", screen.model.about, screen.openAbout)
                }
                SettingsLinkRow {
                    objectName: "writeReview"
                    label: qsTranslate("Localizable", "Write a Review")
                    showsChevron: false
                    onClicked: screen.model.writeReview()
                }
                SettingsLinkRow {
                    objectName: "share"
                    visible: screen.model.shareVisible
                    height: visible ? 48 : 0
                    label: qsTranslate("Localizable", "Share StereoShooter")
                    showsChevron: false
                    onClicked: screen.model.shareStorePage()
                }
                TabStop {
                    objectName: "feedback"
                    width: parent.width
                    height: 48
                    focusRing.gap: -4
                    onKeyPressed: screen.model.feedbackTapped()
                    Label {
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTranslate("Localizable", "Feedback")
                        color: "white"
                        font.pixelSize: 17
                    }
                    Label {
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width * 0.55
                        horizontalAlignment: Text.AlignRight
                        text: screen.model.supportEmailAddress
                        color: ThemeColor.themeFill2
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 7
                        font.pixelSize: 17
                        elide: Text.ElideNone
                        maximumLineCount: 1
                    }
                    MouseArea {
                        objectName: "feedbackArea"
                        anchors.fill: parent
                        pressAndHoldInterval: 500
                        onPressAndHold: screen.model.feedbackLongPressed()
                        onClicked: screen.model.feedbackTapped()
                    }
                }
            }
        }
    }

    NoticeDialog {
        id: mailUnavailable
        objectName: "mailUnavailableAlert"
        title: qsTranslate("Localizable", "Mail Unavailable")
        text: screen.model.mailUnavailableText
        visible: screen.model.showMailUnavailableAlert
        onClosed: screen.model.showMailUnavailableAlert = false
    }
    NoticeDialog { id: notice; objectName: "settingsNotice" }

    Rectangle {
        id: toast
        objectName: "successMessage"
        property alias text: toastText.text
        anchors.centerIn: parent
        width: toastText.implicitWidth + 40
        height: 44
        radius: 12
        color: "#e6303030"
        visible: false
        Label { id: toastText; anchors.centerIn: parent; color: "white"; font.pixelSize: 15 }
        Timer { id: toastTimer; interval: 1500; onTriggered: toast.visible = false }
    }
    Connections {
        target: screen.model
        function onNotice(text) {
            notice.text = text
            notice.open()
        }
        function onSuccessMessage(text) {
            toast.text = text
            toast.visible = true
            toastTimer.restart()
        }
    }
}
