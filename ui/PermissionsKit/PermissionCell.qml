import QtQuick
import Lumo.UI
import QtQuick.Layouts

// One row of the permission request screen: the permission's icon, its name,
// and the application's usage text for it when there is one.
RowLayout {
    id: cell

    required property string code
    required property string name
    required property string symbolName
    required property string usageText
    required property bool hasUsageText
    property color imageColor: "white"
    property color descColor: "white"

    objectName: "permissionRow_" + code

    Item {
        Layout.preferredWidth: 40
        Layout.preferredHeight: 40
        Layout.margins: 16

        SymbolIcon {
            objectName: "permissionIcon"
            anchors.centerIn: parent
            width: 28
            height: 28
            name: cell.symbolName
            color: cell.imageColor
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        Text {
            objectName: "permissionName"
            Layout.fillWidth: true
            text: cell.name
            color: cell.descColor
            wrapMode: Text.WordWrap
            font.family: DesignSystem.body.family
            font.pixelSize: DesignSystem.body.pixelSize
            font.weight: Font.Bold
        }

        Text {
            objectName: "permissionUsage"
            Layout.fillWidth: true
            visible: cell.hasUsageText
            text: cell.usageText
            color: cell.descColor
            opacity: 0.6
            wrapMode: Text.WordWrap
            font: DesignSystem.body
        }
    }
}
