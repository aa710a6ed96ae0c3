import QtQuick
import QtQuick.Layouts
import Lumo.Transcoding

// One row of the batch list: thumbnail (with the running time for a movie),
// the input's name, the "Modify" hint, the input and output summaries, the
// task's ring and, after a failure, why it failed. The list makes the whole
// row a button.
RowLayout {
    id: root
    required property var task

    TaskRowModel { id: row; task: root.task }

    Item {
        objectName: "rowThumbnail"
        Layout.preferredWidth: 66
        Layout.preferredHeight: 66
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Qt.rgba(1, 1, 1, 0.1)
        }
        TaskThumbnail {
            objectName: "rowThumbnailImage"
            anchors.fill: parent
            radius: 6
            task: root.task
        }
        Rectangle {
            objectName: "durationBadge"
            visible: row.durationText.length > 0
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 2
            width: badgeText.implicitWidth + 4
            height: badgeText.implicitHeight + 4
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.4)
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: row.durationText
                color: "white"
                font.pixelSize: 9
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 66 + (failure.visible ? failure.implicitHeight + spacing : 0)
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideMiddle
                maximumLineCount: 1
                color: "white"
                font.pixelSize: 16
            }
            Row {
                objectName: "rowModify"
                spacing: 2
                Text { text: qsTranslate("Localizable", "Modify"); color: "blue"; font.pixelSize: 14 }
                Text { text: "\u203a"; color: "blue"; font.pixelSize: 14 }
            }
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.fillWidth: true
            Flickable {
                Layout.fillWidth: true
                Layout.preferredHeight: summaries.implicitHeight
                contentWidth: summaries.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                Column {
                    id: summaries
                    spacing: 4
                    Text {
                        objectName: "rowInput"
                        text: "\u2190 " + row.inputSummary
                        color: Qt.rgba(0xeb / 255, 0xeb / 255, 0xf5 / 255, 0.6)
                        font.pixelSize: 12
                    }
                    Text {
                        objectName: "rowOutput"
                        text: "\u2192 " + row.outputSummary
                        color: Qt.rgba(0xeb / 255, 0xeb / 255, 0xf5 / 255, 0.6)
                        font.pixelSize: 12
                    }
                }
            }
            CircleProgressView {
                objectName: "rowRing"
                task: root.task
            }
        }
        Text {
            id: failure
            objectName: "rowFailure"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.task ? root.task.failureReason : ""
            // Every line: it may end in a path the user has to act on.
            wrapMode: Text.Wrap
            color: "#ff453a"
            font.pixelSize: 12
        }
    }
}
