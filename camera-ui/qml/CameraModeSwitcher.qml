import QtQuick
import Lumo.Camera
import Lumo.UI

// The capture-mode switcher. Entry points for the camera screen:
//   cameraInfo             the screen's CameraInfoModel (required)
//   iPad                   true: a column of plates, false: a row 60 high
//   updateCameraSettings() emitted once after a mode change
// Hidden (opacity 0, no taps) while recording or counting down; keeps its size.
Item {
    id: root
    property alias cameraInfo: switcherModel.cameraInfo
    property bool iPad: DeviceKind.isPad()
    readonly property alias model: switcherModel
    signal updateCameraSettings()

    implicitWidth: stack.implicitWidth
    implicitHeight: iPad ? stack.implicitHeight + 32 : 60
    opacity: switcherModel.hidden ? 0 : 1
    enabled: !switcherModel.hidden

    CameraModeSwitcherModel {
        id: switcherModel
        onUpdateCameraSettings: root.updateCameraSettings()
    }

    // Room each side of a mode's label for its ring, which lies inside the
    // mode: the row's spacing gives it back, so the labels stay where they
    // were, and the mode takes clicks where it did.
    readonly property real ringRoom: 6

    // Tab stops at each mode; Space or Return picks it.
    component ModeItem: TabStop {
        id: item
        required property int index
        required property string modelData
        readonly property bool selected: switcherModel.selectedIndex === index
        objectName: "modeItem"
        onKeyPressed: switcherModel.select(item.index)
        // Inside: the row is drawn through a layer its own size.
        focusRing.gap: -3
        focusRing.cornerRadius: 12
        implicitWidth: label.implicitWidth + 2 * root.ringRoom + (index === 2 ? 32 : 0)
        implicitHeight: label.implicitHeight + 16
        Accessible.role: Accessible.Button
        Accessible.name: modelData
        Rectangle {
            objectName: "modePlate"
            visible: root.iPad
            anchors.fill: parent
            anchors.leftMargin: root.ringRoom
            anchors.rightMargin: root.ringRoom
            radius: 20
            color: Qt.rgba(0, 0, 0, 0.5)
            opacity: item.selected ? 1 : 0.0001
        }
        Text {
            id: label
            anchors.centerIn: parent
            text: item.modelData
            color: item.selected ? DesignSystem.yellowDark : "white"
            font: DesignSystem.footnoteEmphasized
        }
        MouseArea {
            anchors.fill: parent
            anchors.leftMargin: root.ringRoom
            anchors.rightMargin: root.ringRoom
            onClicked: switcherModel.select(item.index)
        }
    }

    Loader {
        id: stack
        anchors.centerIn: parent
        sourceComponent: root.iPad ? columnComponent : rowComponent
        layer.enabled: true
        layer.effect: SoftShadow { blurRadius: 10 }
    }
    Component {
        id: rowComponent
        EqualWidthRow {
            objectName: "modeRow"
            spacing: 8 - 2 * root.ringRoom
            Repeater { model: switcherModel.labels; ModeItem {} }
        }
    }
    Component {
        id: columnComponent
        EqualWidthColumn {
            objectName: "modeColumn"
            Repeater { model: switcherModel.labels; ModeItem {} }
        }
    }
}
