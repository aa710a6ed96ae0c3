import QtQuick
import Lumo.Camera
import QtQuick.Layouts
import Lumo.UI

// The camera settings bar. Entry points for the camera screen:
//   cameraInfo             the screen's CameraInfoModel (required)
//   iPad                   true: the tablet column (60 wide), false: the phone row (44 high)
//   model                  the CameraSettingsBarModel behind it (the shared navigation by default)
//   updateCameraSettings() emitted after every change of the capture configuration
// While recording or counting down it is transparent and takes no taps, and
// keeps its place in the layout.
Item {
    id: root
    property alias cameraInfo: barModel.cameraInfo
    property alias iPad: barModel.iPad
    readonly property alias model: barModel
    signal updateCameraSettings()

    opacity: barModel.hidden ? 0 : 1
    enabled: !barModel.hidden
    implicitWidth: iPad ? 60 : 390
    implicitHeight: iPad ? 600 : 44
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    CameraSettingsBarModel {
        id: barModel
        onUpdateCameraSettings: root.updateCameraSettings()
    }

    readonly property font labelFont: Qt.font({ family: "monospace", pixelSize: 13 })

    // The tablet's back button and controls stand out by a black shadow.
    component PadShadow: SoftShadow { blurRadius: 2; color: "black" }

    // The separator's key is the katakana middle dot "・"; its English text is
    // the Latin middle dot, which every face carries.
    component Separator: Text {
        objectName: "separator"
        text: "\u00B7"
        color: "white"
        font: DesignSystem.headline
        Layout.leftMargin: -10
        Layout.rightMargin: -10
    }
    component BackButton: BarButton {
        objectName: "cameraBack"
        text: "\u2039"
        font: Qt.font({ pixelSize: 30, weight: Font.DemiBold })
        angle: barModel.controlAngle
        animatesTurn: !root.iPad
        accessibleName: "Camera Back"
        onTapped: barModel.back()
    }
    component TimerButton: BarButton {
        objectName: "timerButton"
        text: "\u25F7 " + barModel.timerLabel
        font: root.labelFont
        color: barModel.timerHighlighted ? "yellow" : "white"
        angle: barModel.controlAngle
        animatesTurn: !root.iPad
        onTapped: barModel.cycleTimer()
    }
    component ResolutionButton: BarButton {
        objectName: "resolutionButton"
        text: barModel.resolutionLabel
        font: root.labelFont
        angle: barModel.controlAngle
        animatesTurn: !root.iPad
        onTapped: barModel.toggleResolution()
    }
    component FrameRateButton: BarButton {
        objectName: "frameRateButton"
        text: barModel.frameRateLabel
        font: root.labelFont
        angle: barModel.controlAngle
        animatesTurn: !root.iPad
        onTapped: barModel.toggleFrameRate()
    }
    component HdrButton: BarButton {
        objectName: "hdrButton"
        text: barModel.hdrLabel
        font: root.labelFont
        color: barModel.hdrOn ? "yellow" : "white"
        angle: barModel.controlAngle
        animatesTurn: !root.iPad
        onTapped: barModel.toggleHDR()
    }
    component StabilizationButton: BarButton {
        objectName: "stabilizationButton"
        text: barModel.stabilizationOn ? "\u25C9" : "\u25CB"
        font: Qt.font({ pixelSize: 20, weight: Font.Medium })
        color: barModel.stabilizationOn ? "yellow" : "white"
        angle: barModel.controlAngle
        animatesTurn: !root.iPad
        onTapped: barModel.toggleStabilization()
    }
    component Toggle3D: TabStop {
        objectName: "toggle2D3D"
        onKeyPressed: barModel.toggle2D3D()
        focusRing.gap: -4
        focusRing.cornerRadius: 20
        implicitWidth: 56
        implicitHeight: 56
        Accessible.role: Accessible.Button
        Accessible.name: barModel.is2D ? "2D" : "3D"
        Rectangle {
            objectName: "toggleCircle"
            anchors.centerIn: parent
            width: 40
            height: 40
            radius: 20
            color: barModel.is2D ? Qt.rgba(0.5, 0.5, 0.5, 0.5) : "yellow"
            rotation: root.iPad ? 0 : barModel.controlAngle
            Behavior on rotation {
                enabled: !root.iPad
                NumberAnimation { duration: 350; easing.type: Easing.Bezier; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
            }
            SymbolIcon {
                objectName: "toggleSymbol"
                anchors.centerIn: parent
                width: 28
                height: 28
                name: barModel.is2D ? "visionpro.slash" : "visionpro"
                color: barModel.is2D ? "white" : "black"
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: barModel.toggle2D3D()
        }
    }

    Rectangle {
        visible: !root.iPad
        anchors.fill: parent
        color: "black"
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 16
            spacing: 0
            BackButton {}
            Item { Layout.fillWidth: true }
            TimerButton { visible: barModel.showsTimer }
            RowLayout {
                objectName: "settingsGroup"
                spacing: 0
                enabled: barModel.settingsGroupEnabled
                StabilizationButton { visible: barModel.showsStabilization }
                Separator { visible: barModel.showsStabilization }
                ResolutionButton { visible: barModel.showsResolution }
                Separator { visible: barModel.showsFrameRate }
                FrameRateButton { visible: barModel.showsFrameRate }
                Separator { visible: barModel.showsHDR }
                HdrButton { visible: barModel.showsHDR }
            }
            Toggle3D {}
        }
    }

    Rectangle {
        visible: root.iPad
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.1)
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            Item { Layout.fillHeight: true }
            BackButton {
                Layout.alignment: Qt.AlignHCenter
                layer.enabled: root.iPad
                layer.effect: PadShadow {}
            }
            Item { Layout.fillHeight: true }
            ColumnLayout {
                objectName: "padControls"
                spacing: 0
                Layout.alignment: Qt.AlignHCenter
                layer.enabled: root.iPad
                layer.effect: PadShadow {}
                Toggle3D { Layout.alignment: Qt.AlignHCenter }
                TimerButton { visible: barModel.showsTimer; Layout.alignment: Qt.AlignHCenter }
                ColumnLayout {
                    objectName: "settingsGroup"
                    spacing: 0
                    enabled: barModel.settingsGroupEnabled
                    Layout.alignment: Qt.AlignHCenter
                    ResolutionButton { visible: barModel.showsResolution; Layout.alignment: Qt.AlignHCenter }
                    Separator { visible: barModel.showsFrameRate; Layout.alignment: Qt.AlignHCenter }
                    FrameRateButton { visible: barModel.showsFrameRate; Layout.alignment: Qt.AlignHCenter }
                    Separator { visible: barModel.showsHDR; Layout.alignment: Qt.AlignHCenter }
                    HdrButton { visible: barModel.showsHDR; Layout.alignment: Qt.AlignHCenter }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
