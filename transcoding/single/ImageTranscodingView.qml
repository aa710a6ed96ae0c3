import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumo.UI
import Lumo.Transcoding

// Converts one photo: its preview with the preview modes of a stereo photo
// and full screen, its information card, the input and output parameters
// and "Transcoding". Every decision is the controller's
// (ImageTranscodingViewModel); this file only lays it out.
Page {
    id: root

    // The page's models, shared with it; the view owns neither.
    property var inputModel: null
    property var outputModel: null
    property bool isSingle: false
    // A controller given by whoever shows the page; otherwise the view's own.
    property ImageTranscodingViewModel controller: null
    // (a plain var: a typed conditional here crashes the QML compiler of Qt 6.4)
    readonly property var model: controller ? controller : ownController

    signal backRequested()

    ImageTranscodingViewModel {
        id: ownController
    }
    onInputModelChanged: model.inputModel = inputModel
    onOutputModelChanged: model.outputModel = outputModel
    onIsSingleChanged: model.isSingle = isSingle

    Component.onCompleted: {
        model.inputModel = inputModel
        model.outputModel = outputModel
        model.isSingle = isSingle
        model.appear()
    }
    Component.onDestruction: model.disappear()

    title: model.title
    // The screen's tint: the system blue.
    readonly property color tint: "#007aff"

    background: Rectangle {
        color: root.model.isFullScreen ? "black" : ThemeColor.themeBg1
    }

    header: ToolBar {
        objectName: "navigationBar"
        visible: !root.model.isFullScreen
        height: visible ? implicitHeight : 0
        ToolButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: qsTranslate("Localizable", "Back")
            onClicked: root.backRequested()
            Keys.onReturnPressed: root.backRequested()
            Keys.onEnterPressed: root.backRequested()
            FocusRing {
                gap: -2
                shown: backButton.visualFocus
            }
        }
        Label {
            anchors.centerIn: parent
            text: root.title
            font.bold: true
        }
    }

    LeaveFullScreen { target: root.model }

    // The control that started the export ("Transcoding") has the focus
    // again once it ends.
    FocusReturn {
        controls: [pageContent]
        covered: root.model.isExporting
    }

    ColumnLayout {
        id: pageContent
        anchors.fill: parent
        spacing: 8

        // The preview panel: the picture with its control bar, then the card.
        Rectangle {
            id: panel
            objectName: "previewPanel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 200
            Layout.leftMargin: root.model.isFullScreen ? 0 : 18
            Layout.rightMargin: root.model.isFullScreen ? 0 : 18
            color: "black"
            radius: root.model.isFullScreen ? 0 : 10
            clip: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Item {
                    id: previewArea
                    objectName: "previewArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    LayoutMirroring.enabled: false
                    LayoutMirroring.childrenInherit: true

                    FittedImage {
                        objectName: "previewImage"
                        anchors.fill: parent
                        image: root.model.previewImage
                    }
                    // Double tap: full screen; single tap: the control bar.
                    Item {
                        objectName: "previewTapArea"
                        anchors.fill: parent
                        TapHandler {
                            onSingleTapped: root.model.previewTapped()
                            onDoubleTapped: root.model.previewDoubleTapped()
                        }
                    }

                    Rectangle {
                        id: controlBar
                        objectName: "controlBar"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: controlRow.implicitHeight + 20
                        color: Qt.rgba(0, 0, 0, 0.6)
                        opacity: root.model.isActionButtonsHidden ? 0 : 1
                        // Hidden controls take no touches.
                        enabled: !root.model.isActionButtonsHidden

                        Row {
                            id: controlRow
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 30

                            PreviewModeButton {
                                objectName: "previewModeButton"
                                visible: root.model.isInputSpatialImage
                                previewMode: root.model.previewMode
                                onClicked: root.model.nextPreviewMode()
                            }
                            FullScreenButton {
                                objectName: "fullScreenButton"
                                isFullScreen: root.model.isFullScreen
                                onClicked: root.model.toggleFullScreen()
                            }
                        }
                    }
                }

                ImageInfoView {
                    objectName: "imageInfoCard"
                    Layout.fillWidth: true
                    visible: !root.model.isFullScreen
                    model: root.inputModel
                }
            }
        }

        // The parameters and the button; gone in full screen.
        ColumnLayout {
            objectName: "parameterSection"
            Layout.fillWidth: true
            // The preview takes the rest.
            Layout.preferredHeight: root.height * 0.45
            visible: !root.model.isFullScreen
            spacing: 8

            ImageTranscodingParamView {
                objectName: "imageParamList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                inputImageInfoModel: root.inputModel
                outputImageInfoModel: root.outputModel
            }

            // Why the last export failed, until the next one starts.
            Label {
                objectName: "failureReason"
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                visible: text.length > 0
                text: root.model.failureReason
                wrapMode: Text.Wrap
                color: "#ff453a"
                font.pixelSize: 13
            }

            Button {
                id: transcodingButton
                objectName: "transcodingButton"
                Layout.fillWidth: true
                Layout.margins: 8
                // One export at a time; a press while the previews render
                // exports after them.
                enabled: !root.model.isExporting
                onClicked: root.model.transcode()
                Keys.onReturnPressed: root.model.transcode()
                Keys.onEnterPressed: root.model.transcode()
                FocusRing {
                    shown: transcodingButton.visualFocus
                }
                contentItem: Label {
                    text: root.model.transcodingText
                    font.bold: true
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 10
                    color: root.tint
                    opacity: transcodingButton.enabled ? 1 : 0.5
                }
                padding: 12
            }
        }
    }
}
