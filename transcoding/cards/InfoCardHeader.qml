import QtQuick
import QtQuick.Layouts
import Lumo.UI

// The top of both information cards: the name and the layout pill.
Rectangle {
    id: header
    property string name
    property string layoutName

    implicitHeight: row.implicitHeight + 16
    color: ThemeColor.themeBg4

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        Text {
            objectName: "cardName"
            Layout.fillWidth: true
            text: header.name
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            color: Qt.rgba(1, 1, 1, 0.9)
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Rectangle {
            objectName: "cardLayoutPill"
            implicitWidth: pill.implicitWidth + 12
            implicitHeight: pill.implicitHeight + 8
            radius: 6
            color: Qt.rgba(1, 1, 1, 0.2)
            Text {
                id: pill
                objectName: "cardLayout"
                anchors.centerIn: parent
                text: header.layoutName
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
            }
        }
    }
}
