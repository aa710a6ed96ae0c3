import QtQuick
import Lumo.UI
import Lumo.Transcoding

// The movie's card: name and layout, then (while showDetail) the size row
// and the rate row under a thin divider.
Column {
    id: card
    property QtObject model
    // Set by the creator; nothing inside the card changes it.
    property bool showDetail: true

    InfoCardTexts {
        id: texts
        model: card.model
    }

    InfoCardHeader {
        width: card.width
        name: texts.name
        layoutName: texts.layoutName
    }
    Rectangle {
        objectName: "cardDetails"
        visible: card.showDetail
        width: card.width
        height: rows.implicitHeight
        color: ThemeColor.themeBg2
        Column {
            id: rows
            width: parent.width
            InfoCardRow {
                objectName: "cardSize"
                text: texts.sizeSummary
            }
            Rectangle {
                width: parent.width
                height: 0.5
                color: Qt.rgba(1, 1, 1, 0.3)
            }
            InfoCardRow {
                objectName: "cardRate"
                text: texts.rateSummary
            }
        }
    }
}
