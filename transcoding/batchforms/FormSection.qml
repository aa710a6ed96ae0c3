import QtQuick
import QtQuick.Layouts

// A titled group of a batch form ("INPUT", "OUTPUT").
ColumnLayout {
    id: root
    property string header: ""
    default property alias content: rows.data
    spacing: 6

    Text {
        text: qsTranslate("Localizable", root.header)
        color: Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: 13
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: rows.implicitHeight + 16
        radius: 10
        color: Qt.rgba(1, 1, 1, 0.08)
        ColumnLayout {
            id: rows
            anchors.fill: parent
            anchors.margins: 8
        }
    }
}
