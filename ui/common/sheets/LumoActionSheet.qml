import QtQuick
import Lumo.UI
import QtQuick.Controls
import Qt5Compat.GraphicalEffects

// A bottom action sheet over the views it wraps (its children). While
// `presented` is true the wrapped views are blurred and disabled, a card with
// the optional title and the ordinary and destructive buttons slides in from
// the bottom, and every cancel button sits in a card of its own below it.
// Taps only run the item's action (the model's trigger()); the caller closes
// the sheet by setting `presented` to false.
Item {
    id: sheet

    property bool presented: false
    required property LumoActionSheetModel model
    // Blur radius of the wrapped views while the sheet is up, in points.
    property real contentBlurRadius: 10
    default property alias content: contentLayer.data

    // Effects need a shader-capable scene graph; the software one draws the
    // wrapped views unblurred instead of not at all.
    readonly property bool effectsAvailable: GraphicsInfo.api !== GraphicsInfo.Software

    // A label whose type has no style keeps the default font.
    Text {
        id: unstyledText
        visible: false
    }

    Binding {
        target: sheet.model
        property: "screenHeight"
        value: sheet.Window.height
    }

    Rectangle {
        objectName: "actionSheetBackdrop"
        anchors.fill: parent
        color: "black"
        visible: sheet.presented
    }

    Item {
        id: contentLayer
        objectName: "actionSheetContent"
        anchors.fill: parent
        z: 0
        // Disabling the layer leaves a child that was disabled already disabled.
        enabled: !sheet.presented
    }

    ShaderEffectSource {
        id: contentTexture
        anchors.fill: contentLayer
        sourceItem: contentLayer
        hideSource: blur.visible
        live: true
        visible: false
    }

    FastBlur {
        id: blur
        anchors.fill: contentLayer
        source: contentTexture
        radius: sheet.contentBlurRadius * 2
        transparentBorder: true
        visible: sheet.presented && sheet.effectsAvailable
    }

    Item {
        id: sheetLayer
        objectName: "actionSheet"
        width: parent.width
        height: parent.height
        y: sheet.presented ? 0 : parent.height
        visible: sheet.presented || y < parent.height
        // While it slides out the sheet takes no taps.
        enabled: sheet.presented

        Behavior on y {
            NumberAnimation {
                duration: 350
                easing.type: Easing.InOutQuad
            }
        }

        Column {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 0

            Rectangle {
                id: card
                objectName: "actionSheetCard"
                width: sheet.model.cardWidth
                height: cardColumn.height
                radius: sheet.model.cornerRadius
                color: sheet.model.bgColor
                clip: true

                Column {
                    id: cardColumn
                    width: parent.width

                    Text {
                        objectName: "actionSheetTitle"
                        visible: sheet.model.hasTitle
                        width: parent.width
                        height: visible ? Math.max(sheet.model.rowHeight, implicitHeight) : 0
                        text: sheet.model.title
                        color: sheet.model.titleColor
                        font: sheet.model.titleFont
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.WordWrap
                    }

                    Rectangle {
                        objectName: "actionSheetTitleDivider"
                        visible: sheet.model.hasTitle
                        width: parent.width
                        height: visible ? 1 : 0
                        color: sheet.model.dividerColor
                    }

                    Repeater {
                        model: sheet.model.cardRows

                        delegate: Column {
                            id: cardRow

                            required property int index
                            required property string itemId
                            required property string title
                            required property bool hasStyle
                            required property color textColor
                            required property font font
                            required property bool showsDivider

                            width: cardColumn.width

                            AbstractButton {
                                objectName: "actionSheetButton_" + cardRow.index
                                width: parent.width
                                height: sheet.model.rowHeight
                                onClicked: sheet.model.trigger(cardRow.itemId)

                                contentItem: Text {
                                    objectName: "actionSheetLabel"
                                    text: cardRow.title
                                    color: cardRow.hasStyle ? cardRow.textColor : "black"
                                    font: cardRow.hasStyle ? cardRow.font : unstyledText.font
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }

                            Rectangle {
                                objectName: "actionSheetDivider"
                                visible: cardRow.showsDivider
                                width: parent.width
                                height: visible ? 1 : 0
                                color: sheet.model.dividerColor
                            }
                        }
                    }
                }
            }

            Repeater {
                model: sheet.model.cancelRows

                delegate: Column {
                    id: cancelRow

                    required property int index
                    required property string itemId
                    required property string title
                    required property bool hasStyle
                    required property color textColor
                    required property font font

                    Item {
                        width: 1
                        height: sheet.model.cancelSpacing
                    }

                    AbstractButton {
                        objectName: "actionSheetCancel_" + cancelRow.index
                        width: sheet.model.cardWidth
                        height: sheet.model.rowHeight
                        onClicked: sheet.model.trigger(cancelRow.itemId)

                        background: Rectangle {
                            radius: sheet.model.cornerRadius
                            color: sheet.model.bgColor
                        }

                        contentItem: Text {
                            objectName: "actionSheetLabel"
                            text: cancelRow.title
                            color: cancelRow.hasStyle ? cancelRow.textColor : "black"
                            font: cancelRow.hasStyle ? cancelRow.font : unstyledText.font
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
        }
    }
}
