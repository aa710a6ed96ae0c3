import QtQuick
import QtQuick.Controls
import Lumo.App
import Lumo.UI

// The "Video Transcoding Settings" page over a VideoTranscodingSettingsModel.
Page {
    id: screen
    required property VideoTranscodingSettingsModel model
    title: qsTranslate("Localizable", "Video Transcoding Settings")
    background: Rectangle { color: "black" }
    palette.highlight: ThemeColor.themeFill2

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
            SettingsSection {
                objectName: "videoTranscodingSection"
                title: qsTranslate("Localizable", "Video Transcoding")
                SettingsChoiceRow { objectName: "format3D"; label: qsTranslate("Localizable", "3D Format"); choice: screen.model.format3D }
                SettingsChoiceRow { objectName: "resolution"; label: qsTranslate("Localizable", "Resolution"); choice: screen.model.resolution }
                SettingsChoiceRow { objectName: "bitrate"; label: qsTranslate("Localizable", "Bitrate"); choice: screen.model.bitrate }
                SettingsChoiceRow { objectName: "codec"; label: qsTranslate("Localizable", "Codec"); choice: screen.model.codec }
                SettingsChoiceRow { objectName: "fileType"; label: qsTranslate("Localizable", "File Type"); choice: screen.model.fileType }
            }
        }
    }
}
