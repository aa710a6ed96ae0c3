import QtQuick
import Lumo.UI
import Lumo.Transcoding

// The photo's card: name and layout, then its size and file size.
Column {
    id: card
    property QtObject model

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
        width: card.width
        height: detail.implicitHeight
        color: ThemeColor.themeBg2
        InfoCardRow {
            id: detail
            objectName: "cardDetail"
            text: texts.imageDetail
        }
    }
}
