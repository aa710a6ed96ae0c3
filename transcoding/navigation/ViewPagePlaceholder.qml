import QtQuick
import QtQuick.Controls

// Stands in for a page whose screen is not built yet: the page's name and a
// way back.
Page {
    id: root
    // The page's name, e.g. "batchVideoTranscoding".
    property string pageName
    signal backRequested()

    header: ToolBar {
        ToolButton {
            text: qsTranslate("Localizable", "Back")
            onClicked: root.backRequested()
        }
    }
    Label {
        anchors.centerIn: parent
        text: root.pageName
    }
}
