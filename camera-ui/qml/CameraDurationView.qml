import QtQuick
import Lumo.UI

// The recording time on a pill (red while recording), the stereo badge,
// the dropped pairs while any, and "COMPATIBILITY MODE" below.
Item {
    id: root
    required property var model  // a CameraScreenModel
    property bool isRecording: model.isRecording
    implicitWidth: column.implicitWidth + 16
    implicitHeight: column.implicitHeight + 16

    Column {
        id: column
        anchors.centerIn: parent
        spacing: 2

        Row {
            id: durationRow
            objectName: "durationRow"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            opacity: root.model.readoutRowOpacity
            enabled: opacity > 0

            Item { width: 30; height: 30 }
            Rectangle {
                id: pill
                objectName: "durationPill"
                height: 30
                width: pillRow.implicitWidth + 12
                radius: 3
                color: root.isRecording ? "red" : DesignSystem.darkTranslucent70
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    Text {
                        objectName: "timeText"
                        text: root.model.timeText
                        color: "white"
                        // Digits of one width, so the pill keeps its size as the time runs.
                        font: FontDefine.monospacedDigits(20, Font.DemiBold, 0)
                    }
                    Text {
                        objectName: "hundredthsText"
                        visible: root.model.isTimeLapse
                        text: root.model.hundredthsText
                        color: "white"
                        font: FontDefine.monospacedDigits(12, Font.DemiBold, 0)
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 2
                    }
                }
            }
            CameraRecordIndicator {
                isRecording: root.isRecording
                opacity: root.model.indicatorOpacity
            }
            Text {
                objectName: "droppedPairs"
                visible: text.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.droppedPairText
                color: "white"
                font.pixelSize: 12
            }
        }
        Text {
            objectName: "compatibilityBadge"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.model.showsCompatibilityBadge
            text: qsTranslate("Localizable", "COMPATIBILITY MODE")
            color: "red"
            font.pixelSize: 10
            font.bold: true
            layer.enabled: visible
            layer.effect: SoftShadow { blurRadius: 4 }
        }
    }
}
