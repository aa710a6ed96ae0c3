import QtQuick
import Lumo.UI
import QtQuick.Controls
import QtQuick.Layouts

// The permission request screen: a title, one row for each listed permission
// that is not granted yet, a description and one large button. All texts,
// colours and permissions come from the model (PermissionScreenModel): while
// none is denied the button asks for them in turn; once one is denied the
// denied texts show and the button opens the settings page.
Item {
    id: screen

    required property PermissionScreenModel model

    Rectangle {
        objectName: "permissionBackground"
        anchors.fill: parent
        color: screen.model.backgroundColor
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 40
        anchors.bottomMargin: 40
        spacing: 20

        RowLayout {
            Layout.fillWidth: true

            Text {
                objectName: "permissionTitle"
                Layout.fillWidth: true
                text: screen.model.shownTitle
                color: screen.model.textColor
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignLeft
                font.family: DesignSystem.title1.family
                font.pixelSize: DesignSystem.title1.pixelSize
                font.weight: Font.Bold
            }
        }

        // The rows sit in a plain column: a layout that holds a repeater's
        // delegates itself keeps a removed row until its next polish, and a
        // resize in between (the page stack taking the screen away as the
        // last row goes) would lay out the destroyed row.
        Column {
            objectName: "permissionRows"
            Layout.fillWidth: true
            spacing: 20

            Repeater {
                model: screen.model.rows

                delegate: PermissionCell {
                    width: parent ? parent.width : 0
                    imageColor: screen.model.textColor
                    descColor: screen.model.textColor
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        Text {
            objectName: "permissionDesc"
            Layout.fillWidth: true
            text: screen.model.shownDesc
            color: screen.model.textColor
            wrapMode: Text.WordWrap
            font.family: DesignSystem.body.family
            font.pixelSize: DesignSystem.body.pixelSize
            font.weight: Font.Bold
        }

        AbstractButton {
            id: button
            objectName: "permissionButton"
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            padding: 16
            // One request run at a time: taps while it is busy do nothing.
            enabled: !screen.model.busy
            implicitHeight: Math.max(60, implicitContentHeight + topPadding + bottomPadding)
            onClicked: screen.model.activate()
            Keys.onReturnPressed: button.clicked()
            Keys.onEnterPressed: button.clicked()

            background: Rectangle {
                objectName: "permissionButtonBackground"
                anchors.centerIn: parent
                width: parent.width
                height: 60
                radius: 30
                color: "white"
                // Reached with Tab: a ring around the pill, in the texts' colour.
                FocusRing {
                    objectName: "permissionButtonFocus"
                    shown: button.visualFocus
                    bandColor: screen.model.textColor
                    cornerRadius: 33
                }
            }

            contentItem: Text {
                objectName: "permissionButtonLabel"
                text: screen.model.shownButtonText
                color: screen.model.backgroundColor
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                font.family: DesignSystem.title3.family
                font.pixelSize: DesignSystem.title3.pixelSize
                font.weight: Font.Bold
            }
        }
    }
}
