import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumo.UI
import Lumo.Transcoding

// The batch-modify sheet: presented while `show` is true, each time with
// every choice at "No Change". "Done" writes the choices into every task and
// closes it; closing it any other way applies nothing.
Item {
    id: root
    property QtObject transcodingListViewModel: null
    property bool show: false

    BatchModifyTranscodingParamModel {
        id: sheetModel
        transcodingListViewModel: root.transcodingListViewModel
    }

    onShowChanged: {
        if (show) {
            sheetModel.present()
            sheet.open()
        } else {
            sheet.close()
        }
    }

    Popup {
        id: sheet
        objectName: "batchModifySheet"
        parent: Overlay.overlay
        x: 0
        y: parent ? parent.height * 0.04 : 0
        width: parent ? parent.width : 0
        height: parent ? parent.height - y : 0
        modal: true
        // It takes the keyboard while it shows: Tab goes round its menus
        // and Done, each ringed; Escape closes it.
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 0
        onClosed: root.show = false
        background: Rectangle { radius: 14; color: "#1c1c1e" }

        contentItem: ColumnLayout {
            spacing: 8
            Text {
                objectName: "sheetTitle"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 60
                Layout.bottomMargin: 10
                text: qsTranslate("Localizable", "Batch Modify")
                color: "white"
                font.pixelSize: 34
                font.bold: true
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: qsTranslate("Localizable", "Batch Modify Desc")
                color: "white"
                font.pixelSize: 17
            }
            Item { Layout.preferredHeight: 60 }
            Loader {
                id: form
                objectName: "batchForm"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                active: sheet.opened || sheet.visible
                sourceComponent: sheetModel.isVideo ? videoForm : imageForm
            }
            Item { Layout.fillHeight: true }
            Button {
                id: done
                objectName: "Done"
                Accessible.name: "Done"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                padding: 14
                contentItem: Text {
                    text: qsTranslate("Localizable", "Done")
                    color: "white"
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                }
                background: Rectangle { radius: 10; color: "blue" }
                onClicked: done.apply()
                Keys.onReturnPressed: done.apply()
                Keys.onEnterPressed: done.apply()
                function apply() {
                    sheetModel.applyBatchModify()
                    root.show = false
                }
                FocusRing {
                    shown: done.visualFocus
                }
            }
        }
    }

    Component {
        id: imageForm
        BatchImageTranscodingParamView {
            imageParamModel: sheetModel.batchImageParamModel
            isAllImagesSpatialPhoto: sheetModel.isAllTwoView
        }
    }
    Component {
        id: videoForm
        BatchVideoTranscodingParamView {
            videoParamModel: sheetModel.batchVideoParamModel
            isAllVideosMVHEVC: sheetModel.isAllTwoView
        }
    }
}
