import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumo.UI
import Lumo.Transcoding

// The batch page: the task rows, "Batch Transcoding", the delete-originals
// option for library items, the export card while a run is under way, the
// stop confirmation and the batch-modify sheet. The page's list model is
// handed in and stays its owner's; every decision is the screen model's.
// Tab stops at each control in reading order (‹, Modify(N), each row, Batch
// Transcoding, the delete-originals option), ringed; Space or Return
// presses it.
Item {
    id: root
    // A TranscodingListViewModel, made and owned by whoever shows the page.
    property QtObject listModel: null
    property bool isVideo: false
    property var inputFileURLs
    property var inputItemIdentifiers

    TranscodingListScreenModel {
        id: screen
        objectName: "screenModel"
        transcodingListViewModel: root.listModel
        isVideo: root.isVideo
    }

    property bool started: false
    Component.onCompleted: {
        screen.inputFileURLs = root.inputFileURLs
        screen.inputItemIdentifiers = root.inputItemIdentifiers
        started = true
        if (visible)
            screen.appear()
    }
    onVisibleChanged: {
        if (!started)
            return
        if (visible)
            screen.appear()
        else
            screen.disappear()
    }
    Component.onDestruction: screen.disappear()

    Rectangle { anchors.fill: parent; color: ThemeColor.themeBg1 }

    // The control that started the run (Batch Transcoding) has the focus
    // again once it ends or is stopped and the stop confirmation is gone.
    FocusReturn {
        controls: [navigationBar, listContent]
        covered: screen.isTranscoding || stopDialog.visible
    }

    // Hidden during a run: by opacity, and then it takes no touches either.
    Item {
        id: navigationBar
        objectName: "navigationBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 44
        opacity: screen.isTranscoding ? 0 : 1
        enabled: !screen.isTranscoding

        ToolButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            contentItem: Text { text: "\u2039"; color: "blue"; font.pixelSize: 28 }
            onClicked: NavigationModel.popPage()
            Keys.onReturnPressed: NavigationModel.popPage()
            Keys.onEnterPressed: NavigationModel.popPage()
            FocusRing {
                gap: -2
                shown: backButton.visualFocus
            }
        }
        Text {
            objectName: "navigationTitle"
            anchors.centerIn: parent
            width: parent.width - 2 * Math.max(backButton.width, modifyButton.width) - 8
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: qsTranslate("Localizable", screen.title)
            color: "white"
            font.pixelSize: 17
            font.bold: true
        }
        ToolButton {
            id: modifyButton
            objectName: "Batch Modify"
            Accessible.name: "Batch Modify"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            enabled: !screen.isTranscoding
            contentItem: Text { text: screen.modifyTitle; color: "blue"; font.pixelSize: 17 }
            onClicked: screen.showBatchModifyView = true
            Keys.onReturnPressed: screen.showBatchModifyView = true
            Keys.onEnterPressed: screen.showBatchModifyView = true
            FocusRing {
                gap: -2
                shown: modifyButton.visualFocus
            }
        }
    }

    ColumnLayout {
        id: listContent
        anchors.top: navigationBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        // Under the export card nothing takes the keyboard either.
        enabled: !screen.isTranscoding

        ListView {
            id: taskList
            objectName: "taskList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.listModel
            // A swiped row fades out and the rows below move up.
            remove: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 200 } }
            removeDisplaced: Transition { NumberAnimation { property: "y"; duration: 200 } }
            delegate: SwipeDelegate {
                id: row
                objectName: "taskRow"
                required property var task
                required property int index
                width: ListView.view.width
                enabled: !screen.isTranscoding
                padding: 10
                // A stop of Tab (a click gives no focus, as before), ringed
                // inside the list, which clips.
                focusPolicy: Qt.TabFocus
                background: Rectangle {
                    color: "transparent"
                    FocusRing {
                        gap: -4
                        shown: row.visualFocus
                    }
                }
                contentItem: TranscodingListCellView { task: row.task }
                onClicked: screen.openTask(index)
                Keys.onReturnPressed: screen.openTask(index)
                Keys.onEnterPressed: screen.openTask(index)
                swipe.right: Button {
                    objectName: "rowDelete"
                    height: row.height
                    anchors.right: parent.right
                    contentItem: Text { text: qsTranslate("Localizable", "Delete"); color: "white"; verticalAlignment: Text.AlignVCenter }
                    background: Rectangle { color: "red" }
                    onClicked: screen.deleteTask(row.index)
                }
            }
        }

        Button {
            id: startButton
            objectName: "startButton"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.preferredHeight: 56
            enabled: screen.startEnabled
            opacity: enabled ? 1.0 : 0.5
            contentItem: Text {
                text: qsTranslate("Localizable", "Batch Transcoding")
                color: "white"
                font.pixelSize: 17
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle { radius: 14; color: ThemeColor.fromHex("4081ff") }
            onClicked: screen.startBatchTranscoding()
            Keys.onReturnPressed: screen.startBatchTranscoding()
            Keys.onEnterPressed: screen.startBatchTranscoding()
            FocusRing {
                cornerRadius: 14
                shown: startButton.visualFocus
            }
        }

        ChecklistToggle {
            objectName: "deleteOriginalToggle"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: root.width
            visible: screen.showDeleteOriginalFileTip
            checked: screen.deleteOriginalFile
            text: qsTranslate("Localizable", "Delete Original Desc")
            textColor: screen.deleteOriginalFile ? "yellow" : "gray"
            onToggled: screen.deleteOriginalFile = !screen.deleteOriginalFile
        }
    }

    ExportView {
        objectName: "exportCard"
        anchors.fill: parent
        visible: screen.isTranscoding
        enabled: screen.isTranscoding
        title: qsTranslate("Localizable", screen.card.title)
        counter: screen.card.counter
        showTips: screen.card.showTips
        progress: screen.card.progress
        percent: screen.card.percent
        onCancelClicked: screen.requestStop()
    }

    // The stop confirmation: its question wrapped inside the dialog, which
    // keeps inside the window, and two choices, Cancel and Stop Transcoding.
    // It takes the keyboard on Cancel, ringed, so that a key pressed blind
    // stops nothing; Tab goes on to Stop Transcoding, ringed, and Space or
    // Return presses the choice with the focus. Escape closes it and the run
    // goes on. The buttons let the focus go as the dialog closes, so that
    // each opening starts again on Cancel (the dialog would give back the
    // focus it kept, unringed).
    Dialog {
        id: stopDialog
        objectName: "stopDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 32 : 320, 420)
        modal: true
        focus: true
        title: qsTranslate("Localizable", "Cancel Batch Transcoding Tips")
        visible: screen.showCancelBatchTranscodingAlert
        onOpened: stopCancelButton.forceActiveFocus(Qt.TabFocusReason)
        onClosed: {
            stopCancelButton.focus = false
            stopButton.focus = false
            screen.showCancelBatchTranscodingAlert = false
        }
        header: Label {
            objectName: "stopDialogQuestion"
            text: stopDialog.title
            wrapMode: Text.Wrap
            font.bold: true
            padding: 12
        }
        // The height from the parts: before the window has its size the
        // width is below zero, where the style's sum loops.
        implicitHeight: topPadding + bottomPadding
                        + (header && header.visible ? header.implicitHeight + spacing : 0)
                        + (footer && footer.visible ? footer.implicitHeight + spacing : 0)
        footer: DialogButtonBox {
            Button {
                id: stopCancelButton
                objectName: "stopCancelButton"
                text: qsTranslate("Localizable", "Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                Keys.onReturnPressed: stopDialog.reject()
                Keys.onEnterPressed: stopDialog.reject()
                FocusRing {
                    shown: stopCancelButton.visualFocus
                }
            }
            Button {
                id: stopButton
                objectName: "stopButton"
                text: qsTranslate("Localizable", "Stop Transcoding")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: screen.stopTranscoding()
                Keys.onReturnPressed: screen.stopTranscoding()
                Keys.onEnterPressed: screen.stopTranscoding()
                FocusRing {
                    shown: stopButton.visualFocus
                }
            }
        }
    }

    BatchModifyTranscodingParamView {
        id: sheet
        transcodingListViewModel: root.listModel
        show: screen.showBatchModifyView
        onShowChanged: screen.showBatchModifyView = show
    }
    Connections {
        target: screen
        function onShowBatchModifyViewChanged() { sheet.show = screen.showBatchModifyView }
    }
}
