import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lumo.UI

// The card over a screen while it exports: the heading with its counter, the
// tip for movie batches, the bar, the percentage and Cancel. Everything comes
// from the properties; the card takes the touches of what it covers, and
// the keyboard as it shows: Tab goes to Cancel, ringed, and Space or Return
// presses it, but a key pressed before Tab presses nothing. Escape presses
// Cancel too (the window's Escape presses what leaves the screen on top).
Item {
    id: root
    property real progress: 0
    property string title: ""
    property bool showTips: false
    // Empty for no counter; otherwise "i/n" as the model made it.
    property string counter: ""
    property string percent: ""
    signal cancelClicked()
    // Digits of one width, so the counter and the percentage do not jitter.
    readonly property font digitsFont: FontDefine.monospacedDigits(28, Font.Bold, 0)

    // Nothing below the card reacts while it shows.
    MouseArea { anchors.fill: parent; hoverEnabled: true }
    onVisibleChanged: if (visible) root.forceActiveFocus(Qt.OtherFocusReason)

    Rectangle {
        anchors.fill: parent
        color: ThemeColor.themeBg1
        opacity: 0.9
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(500, parent.width - 80)
        height: parent.height - 80
        spacing: 20

        Item { Layout.fillHeight: true }
        RowLayout {
            objectName: "exportHeading"
            Text {
                objectName: "exportTitle"
                text: root.title
                color: ThemeColor.themeFill1
                font.pixelSize: 28
                font.bold: true
            }
            Text {
                objectName: "exportCounter"
                visible: root.counter.length > 0
                text: root.counter
                color: ThemeColor.themeFill1
                font: root.digitsFont
            }
        }
        Text {
            objectName: "exportTips"
            visible: root.showTips
            Layout.fillWidth: true
            text: qsTranslate("Localizable", "Export Tips")
            color: ThemeColor.themeFill2
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WordWrap
            font.pixelSize: 17
        }
        Item { Layout.preferredHeight: 80 - 20 }
        ProgressBar {
            objectName: "exportBar"
            Layout.fillWidth: true
            from: 0
            to: 1
            value: root.progress
        }
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "exportPercent"
                text: root.percent
                color: ThemeColor.themeFill1
                font: root.digitsFont
            }
            Item { Layout.fillWidth: true }
            Button {
                id: cancel
                objectName: "exportCancel"
                onClicked: root.cancelClicked()
                Keys.onReturnPressed: root.cancelClicked()
                Keys.onEnterPressed: root.cancelClicked()
                FocusRing {
                    shown: cancel.visualFocus
                }
                contentItem: Text {
                    text: qsTranslate("Localizable", "Cancel")
                    color: ThemeColor.themeFill1
                    font.pixelSize: 17
                    font.bold: true
                }
                topPadding: 16
                bottomPadding: 16
                leftPadding: 20
                rightPadding: 20
                background: Rectangle { radius: 10; color: "blue" }
            }
        }
        Item { Layout.fillHeight: true }
    }
}
