import QtQuick
import QtQuick.Layouts
import Lumo.UI

// One action row: the icon, the title (and an optional second line), and a
// symbol on the right, on a rounded dark plate 60 points high. Tab stops at
// it, and Space or Return presses it as a tap does; a tap gives it the focus
// too, without the ring, so that it has the focus again once what it opened
// goes.
TabStop {
    id: row
    property string iconImageName
    property color iconColor: "white"
    property string rightIconImageName: "chevron.right"
    property color rightIconColor: "white"
    property string title
    property color titleColor: "white"
    property string desc
    property color descColor: "gray"
    signal tapped()

    implicitHeight: 60
    onKeyPressed: row.tapped()
    // Inside: the page clips at the rows' edges.
    focusRing.gap: -3
    focusRing.cornerRadius: 12

    Rectangle {
        objectName: "rowPlate"
        anchors.fill: parent
        radius: 12
        color: "#17191D"
    }

    RowLayout {
        anchors.fill: parent
        spacing: 8

        HomeSymbol {
            objectName: "rowIcon"
            name: row.iconImageName
            color: row.titleColor
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.leftMargin: 16
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "rowTitle"
                text: row.title
                color: row.titleColor
                font.pixelSize: 18
                font.bold: true
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                visible: row.desc.length > 0
                text: row.desc
                color: row.descColor
                font.pixelSize: 14
                Layout.fillWidth: true
            }
        }
        HomeSymbol {
            objectName: "rowRightIcon"
            name: row.rightIconImageName.length > 0 ? row.rightIconImageName : "chevron.right"
            color: row.rightIconColor
            lineWidth: 2
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            Layout.rightMargin: 20
        }
    }

    TapHandler {
        onTapped: {
            row.takeFocusByClick()
            row.tapped()
        }
    }
}
