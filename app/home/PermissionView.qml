import QtQuick
import Lumo.App
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Lumo.UI

// The permission overlay: the toolkit's request screen with the
// application's texts and colours over a backdrop that fills the window; on
// a tablet the screen is at most 500 x 800, centred, with rounded corners.
// A close control lets the user leave it without deciding.
Item {
    id: view
    objectName: "permissionView"

    // The permissions by kind code, in request order.
    property var permissions: []
    property bool isPad: DeviceKind.isPad()
    readonly property alias screenModel: screenModel
    // After a request run: whether every listed permission is authorised.
    signal complete(bool granted)
    signal closeRequested()

    // Statuses may have changed while the overlay was hidden.
    onVisibleChanged: if (visible) screenModel.refresh()

    PermissionViewTexts { id: texts }

    PermissionScreenModel {
        id: screenModel
        title: texts.title
        deniedTitle: texts.deniedTitle
        desc: texts.desc
        deniedDesc: texts.deniedDesc
        buttonText: texts.buttonText
        deniedButtonText: texts.deniedButtonText
        backgroundColor: ThemeColor.themeBg3
        textColor: ThemeColor.themeFill1
        permissionCodes: view.permissions
        onCompleted: granted => view.complete(granted)
    }

    Rectangle {
        objectName: "permissionBackdrop"
        anchors.fill: parent
        color: ThemeColor.themeBg3
    }

    Item {
        id: frame
        objectName: "permissionFrame"
        anchors.centerIn: parent
        width: view.isPad ? Math.min(view.width, 500) : view.width
        height: view.isPad ? Math.min(view.height, 800) : view.height

        LumoPermissionUI {
            id: screen
            anchors.fill: parent
            model: screenModel
            layer.enabled: view.isPad
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: frame.width
                    height: frame.height
                    radius: 20
                }
            }
        }

        AbstractButton {
            id: closeButton
            objectName: "permissionClose"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            width: 44
            height: 44
            padding: 13
            Accessible.name: texts.closeText
            onClicked: view.closeRequested()
            Keys.onReturnPressed: closeButton.clicked()
            Keys.onEnterPressed: closeButton.clicked()
            contentItem: HomeSymbol {
                name: "xmark"
                color: ThemeColor.themeFill1
                lineWidth: 2
            }
            background: Rectangle {
                anchors.fill: parent
                anchors.margins: 4
                radius: 8
                color: "transparent"
                border.color: ThemeColor.themeFill1
                border.width: closeButton.visualFocus ? 2 : 0
            }
        }
    }
}
