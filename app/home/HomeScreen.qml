import QtQuick
import Lumo.App
import QtQuick.Controls
import QtQuick.Layouts
import Lumo.UI
import Lumo.Media

// The home screen: the tilting banner, the product name with the device's
// support state, the description, the gear to the settings and the three
// action rows; over them the permission overlay, the "Supported Devices"
// alert, the photo picker and the file dialog. Always dark. Its state and
// decisions live in HomeScreenModel; pages open through the shared
// navigation.
Item {
    id: root
    objectName: "homeScreen"

    property HomeScreenModel model: HomeScreenModel {}
    readonly property bool isPad: DeviceKind.isPad()
    // Something covers the home's own controls: the permission overlay, the
    // "Supported Devices" alert, the photo picker or the file dialog. The
    // controls below take neither a click nor the keyboard meanwhile.
    readonly property bool covered: root.model.showsOverlay || root.model.showNotSupportAlert
                                    || root.model.showPhotosPicker || root.model.showFilePicker

    // A control that lost the focus to what covered it has it again.
    FocusReturn {
        controls: [column]
        covered: root.covered
    }

    ReviewRequestModifier {
        id: review
        objectName: "reviewRequest"
        appLaunchThreshold: 3
    }
    Component.onCompleted: review.appear()

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    ParallaxImageView {
        id: banner
        objectName: "banner"
        width: parent.width
        source: "qrc:/Lumo/App/home/Resources/VisionPro.jpg"
        visible: loaded
        opacity: 0.9
    }

    Item {
        id: column
        objectName: "homeContent"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.isPad ? Math.min(640, root.width) : root.width - 40
        enabled: !root.covered

        // On a window shorter than the page, the page scrolls; otherwise the
        // rows sit at the bottom as on a phone.
        Flickable {
            id: scroller
            objectName: "homeScroller"
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, content.implicitHeight)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollIndicator.vertical: ScrollIndicator {}

            ColumnLayout {
                id: content
                width: scroller.width
                height: scroller.contentHeight
                spacing: 8

                Item { Layout.fillHeight: true }

                ColumnLayout {
                    id: header
                    objectName: "homeHeader"
                    Layout.fillWidth: true
                    spacing: 16

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Row {
                            spacing: 8
                            Text {
                                id: productName
                                objectName: "productName"
                                text: root.model.texts.productName
                                color: "white"
                                font.pixelSize: 28
                            }
                            Text {
                                objectName: "compatibilityMode"
                                visible: root.model.showsCompatibilityMode
                                text: root.model.texts.compatibilityMode
                                color: "#0A84FF"
                                font.pixelSize: 14
                                // On the product name's last text baseline.
                                y: productName.baselineOffset - baselineOffset
                            }
                        }

                        AbstractButton {
                            id: notSupported
                            objectName: "notSupportedButton"
                            visible: root.model.showsNotSupportedButton
                            onClicked: root.model.notSupportedTapped()
                            Keys.onReturnPressed: notSupported.clicked()
                            Keys.onEnterPressed: notSupported.clicked()
                            // Reached with Tab, a ring just around it.
                            topInset: -3
                            bottomInset: -3
                            leftInset: -4
                            rightInset: -4
                            background: Rectangle {
                                radius: 6
                                color: "transparent"
                                border.color: "#FF453A"
                                border.width: notSupported.visualFocus ? 2 : 0
                            }
                            contentItem: Row {
                                spacing: 6
                                HomeSymbol {
                                    name: "info.circle"
                                    color: "#FF453A"
                                    width: 14
                                    height: 14
                                    lineWidth: 1.5
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    text: root.model.texts.notSupported
                                    color: "#FF453A"
                                    font.pixelSize: 14
                                }
                            }
                        }
                    }

                    Text {
                        objectName: "homeDescription"
                        Layout.fillWidth: true
                        text: root.model.texts.description
                        color: "#555B6A"
                        font.pixelSize: 14
                        wrapMode: Text.WordWrap
                        lineHeightMode: Text.FixedHeight
                        lineHeight: font.pixelSize + 6 + 4
                    }
                }

                Item { Layout.preferredHeight: 40 }

                HomeActionButtonsView {
                    objectName: "homeActions"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 40
                    model: root.model
                }
            }
        }

        // The gear at the top leading corner.
        AbstractButton {
            id: gear
            objectName: "settingsButton"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.topMargin: 10
            width: 36
            height: 36
            padding: 8
            onClicked: root.model.openSettings()
            Keys.onReturnPressed: gear.clicked()
            Keys.onEnterPressed: gear.clicked()
            // Reached with Tab, it is ringed as the banner's close button is.
            background: Rectangle {
                radius: 8
                color: "#17191D"
                border.color: "#FFFFFF"
                border.width: gear.visualFocus ? 2 : 0
            }
            contentItem: HomeSymbol {
                name: "gearshape"
                color: "white"
                lineWidth: 2
            }
        }
    }

    // The permission overlay stays in place and fades in and out; hidden, it
    // takes no touches.
    PermissionView {
        id: overlay
        anchors.fill: parent
        permissions: root.model.needPermissions
        opacity: root.model.showsOverlay ? 1 : 0
        visible: opacity > 0
        enabled: root.model.showsOverlay
        Behavior on opacity {
            NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
        }
        onComplete: granted => root.model.overlayCompleted(granted)
        onCloseRequested: root.model.dismissOverlay()
    }

    // The "Supported Devices" alert; its OK has the focus while it shows.
    Rectangle {
        objectName: "supportedDevicesAlert"
        anchors.fill: parent
        visible: root.model.showNotSupportAlert
        onVisibleChanged: if (visible) supportedDevicesOk.forceActiveFocus(Qt.TabFocusReason)
        color: Qt.rgba(0, 0, 0, 0.4)
        TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds }

        Rectangle {
            anchors.centerIn: parent
            width: Math.min(root.width * 0.8, 300)
            height: alertColumn.implicitHeight
            radius: 14
            color: "#2C2C2E"

            Column {
                id: alertColumn
                width: parent.width
                topPadding: 18
                spacing: 6

                Text {
                    objectName: "supportedDevicesTitle"
                    width: parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.model.texts.supportedDevices
                    color: "white"
                    font.pixelSize: 17
                    font.bold: true
                }
                Text {
                    objectName: "supportedDevicesMessage"
                    width: parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.model.supportedDevicesMessage
                    color: "white"
                    font.pixelSize: 13
                }
                Item { width: 1; height: 10 }
                Rectangle { width: parent.width; height: 1; color: "#48484A" }
                AbstractButton {
                    id: supportedDevicesOk
                    objectName: "supportedDevicesOk"
                    width: parent.width
                    height: 44
                    onClicked: root.model.showNotSupportAlert = false
                    Keys.onReturnPressed: supportedDevicesOk.clicked()
                    Keys.onEnterPressed: supportedDevicesOk.clicked()
                    contentItem: Text {
                        text: root.model.texts.ok
                        color: "#0A84FF"
                        font.pixelSize: 17
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Item {
                        FocusRing {
                            gap: -6
                            shown: supportedDevicesOk.visualFocus
                        }
                    }
                }
            }
        }
    }

    // The photo picker's sheet and access alert, only while one shows.
    Loader {
        objectName: "photoPickerSheet"
        anchors.fill: parent
        z: 100
        readonly property var picker: root.model.photoPicker
        active: root.model.showPhotosPicker && picker !== null
        sourceComponent: LibraryPhotoPicker { picker: root.model.photoPicker; topInset: WindowNotices.screenInset }
    }

    // The file dialog for several movies or images. It opens each time the
    // flag rises, and lowers the flag whichever way it closes.
    MediaFileDialog {
        id: fileDialog
        objectName: "homeFileDialog"
        nameFilters: root.model.fileNameFilters
        onAccepted: root.model.filesImported(selectedFiles)
        onRejected: root.model.showFilePicker = false
    }
    Connections {
        target: root.model
        function onFlagsChanged() {
            if (root.model.showFilePicker && !fileDialog.visible) {
                // Set here: a binding might follow the flags only after this.
                fileDialog.forMovies = root.model.isVideoTranscoding
                fileDialog.open()
            }
        }
    }
}
