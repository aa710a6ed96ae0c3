import QtQuick
import QtQuick.Controls
import Lumo.App
import Lumo.Transcoding
import Lumo.UI

// The application's one window. Its root is the camera screen, with no page
// stack, while the navigation model's root flag is set, and the home screen
// with its page stack otherwise; a change of the flag replaces the root as
// a whole, so the new root starts with fresh state.
ApplicationWindow {
    id: window
    objectName: "rootWindow"
    required property AppShell shell
    width: 390
    height: 844
    // Shown by the program once it is loaded, unless the start was ended meanwhile.
    visible: false
    title: "Lumo Stereo Shooter"
    color: "#000000"

    component NoticeText: Text {
        color: "#FFFFFF"
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }

    // What the status strip says, one line in a pill at its centre.
    component StatusPill: Rectangle {
        property alias text: pillText.text
        property alias textName: pillText.objectName
        anchors.centerIn: parent
        width: pillText.implicitWidth + 24
        height: 30
        radius: 15
        color: "#2C2C2E"
        Text {
            id: pillText
            anchors.centerIn: parent
            color: "#ffffff"
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }

    // The window's status strip: a place of its own at the very top, kept
    // whether or not anything shows in it, for what comes and goes while the
    // user works. A movie being saved is said here from the recording's stop
    // to the end of the save, and so are the photos the quit waits for; no
    // screen moves for them as they come or go:
    // the screens always start below the strip, and none of their controls
    // lies in it.
    Item {
        id: statusStrip
        objectName: "statusStrip"
        z: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 38

        // A recording's movie is made after its stop; whatever screen the
        // user has gone to, this says how far it is. While the quit waits
        // for photos, that is said here instead.
        StatusPill {
            objectName: "movieBuildProgress"
            textName: "movieBuildProgressText"
            visible: window.shell.movieBuilds.busy && window.shell.closingNotice === ""
            text: qsTranslate("Localizable", "Saving video… %1%")
                      .arg(Math.floor(window.shell.movieBuilds.progress * 100))
        }

        // The window was closed (or the application asked to end) while
        // captures were on their way (a recording, its movie, photos): the
        // window stays until they are in the library, and says what it
        // saves and how far.
        StatusPill {
            objectName: "closingNotice"
            textName: "closingNoticeText"
            visible: window.shell.closingNotice !== ""
            text: window.shell.closingNotice
        }
    }

    // What the window says over every screen below its status strip, one
    // notice under the other; first in the window's tab chain. These come
    // at the start or after a change the user made, and stay until closed
    // or put right: the screens move down for them.
    Column {
        id: notices
        objectName: "windowNotices"
        z: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: statusStrip.bottom
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 8

        // What the start found: the photo library could not be opened (a
        // damaged index) or its folder is away, captures or recordings of an
        // earlier run could not be saved. The screens keep working on what
        // needs no library; the user closes it once read. Another window of
        // the program that has the library is no fault: said in grey, it
        // goes once the library opens here.
        Rectangle {
            id: libraryProblem
            objectName: "libraryProblem"
            visible: window.shell.libraryProblem !== "" && !window.shell.libraryProblemClosed
            onVisibleChanged: window.focusAtLibraryProblem()
            width: parent.width
            height: Math.max(problemText.implicitHeight + 24, 44)
            radius: 12
            color: window.shell.libraryProblemIsNotice ? "#3A3A3C" : "#D0302C"
            NoticeText {
                id: problemText
                objectName: "libraryProblemText"
                anchors.left: parent.left
                anchors.right: closeProblem.left
                anchors.verticalCenter: parent.verticalCenter
                anchors.leftMargin: 12
                text: window.shell.libraryProblem
            }
            AbstractButton {
                id: closeProblem
                objectName: "libraryProblemClose"
                anchors.right: parent.right
                anchors.top: parent.top
                width: 44
                height: 44
                padding: 13
                focusPolicy: Qt.StrongFocus
                Accessible.name: qsTranslate("Localizable", "Close")
                onClicked: window.shell.closeLibraryProblem()
                Keys.onReturnPressed: closeProblem.clicked()
                Keys.onEnterPressed: closeProblem.clicked()
                contentItem: HomeSymbol {
                    name: "xmark"
                    color: "#FFFFFF"
                    lineWidth: 2
                }
                background: Rectangle {
                    anchors.fill: parent
                    anchors.margins: 4
                    radius: 8
                    color: "transparent"
                    border.color: "#FFFFFF"
                    border.width: closeProblem.visualFocus ? 2 : 0
                }
            }
        }

        // The settings file does not take what is changed (a read-only
        // folder, a full disk): said until a write is taken.
        Rectangle {
            id: settingsProblem
            objectName: "settingsProblem"
            visible: window.shell.settingsProblem !== ""
            width: parent.width
            height: settingsProblemText.implicitHeight + 24
            radius: 12
            color: "#D0302C"
            NoticeText {
                id: settingsProblemText
                objectName: "settingsProblemText"
                anchors.fill: parent
                anchors.margins: 12
                text: window.shell.settingsProblem
            }
        }
    }

    // While the library's banner shows, its close button is the first stop
    // of Tab: the focus waits on the banner itself, no stop of its own,
    // unless the user is typing somewhere. Put away, the banner keeps no
    // focus, and the next Tab starts at the screen's first control.
    function focusAtLibraryProblem() {
        if (!libraryProblem.visible) {
            if (libraryProblem.activeFocus || closeProblem.activeFocus) {
                libraryProblem.focus = false
                closeProblem.focus = false
            }
            return
        }
        const item = window.activeFocusItem
        const typing = item !== null && "cursorPosition" in item
        if (!typing && !closeProblem.activeFocus)
            libraryProblem.forceActiveFocus()
    }
    Component.onCompleted: focusAtLibraryProblem()

    // Escape presses the Back the screen on top shows (the settings pages'
    // bar, a conversion screen's, the camera's ‹, the photo picker's
    // Cancel, the export card's Cancel over a conversion, the way out of
    // the player's full screen), as a click on it would. A
    // menu or dialog open over the screen takes Escape itself first; a Back
    // under something that covers it is disabled and not pressed.
    Shortcut {
        objectName: "escapeGoesBack"
        sequence: "Escape"
        enabled: !closingCover.visible
        onActivated: {
            const back = window.shownBack(rootLoader.item)
            if (back && typeof back.tapped === "function")
                back.tapped()
            else if (back)
                back.clicked()
        }
    }
    function shownBack(item) {
        if (!item || !item.visible || !item.enabled || item.opacity <= 0)
            return null
        if (["backButton", "cameraBack", "pickerCancel", "exportCancel", "leaveFullScreen"].includes(item.objectName))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = window.shownBack(item.children[i])
            if (found)
                return found
        }
        return null
    }

    // A control that takes the focus where a view has scrolled it away (or
    // never showed it, in a short window) is scrolled into sight, its ring
    // with it, in every view that holds it. A click that gives a control the
    // focus scrolls nothing.
    onActiveFocusItemChanged: window.scrollIntoView(window.activeFocusItem)
    function scrollIntoView(item) {
        if (!item || !item.visible || item.focusReason === Qt.MouseFocusReason)
            return
        const ring = 8  // the ring's reach outside its control, and a little air
        for (let view = item.parent; view; view = view.parent) {
            if (typeof view.flick !== "function" || view.contentItem === undefined || view.contentY === undefined)
                continue
            const frame = item.mapToItem(view.contentItem, 0, 0, item.width, item.height)
            const lowest = view.originY - view.topMargin
            const highest = Math.max(lowest, view.originY + view.contentHeight + view.bottomMargin - view.height)
            let y = view.contentY
            if (frame.y + frame.height + ring > y + view.height)
                y = frame.y + frame.height + ring - view.height
            if (frame.y - ring < y)
                y = frame.y - ring
            y = Math.min(Math.max(y, lowest), highest)
            if (y !== view.contentY)
                view.contentY = y
        }
    }

    // The roots are loaded by address, so the one not shown is not even
    // compiled. They start below the window's status strip and notices:
    // none of a screen's controls lies under one.
    Loader {
        id: rootLoader
        objectName: "rootLoader"
        anchors.fill: parent
        anchors.topMargin: WindowNotices.bottom
        function showRoot() {
            setSource(window.shell.navigationModel.isRootCamera ? "qrc:/Lumo/App/shell/CameraRoot.qml"
                                                                : "qrc:/Lumo/App/shell/HomeRoot.qml",
                      { shell: window.shell })
        }
        Component.onCompleted: showRoot()
        Connections {
            target: window.shell.navigationModel
            function onIsRootCameraChanged() { rootLoader.showRoot() }
        }
    }

    // The progress overlay every screen reports through (imports, progress,
    // saved and failed messages), above every screen and below the notices.
    ProgressHudOverlay {
        objectName: "progressHud"
        anchors.fill: parent
        anchors.topMargin: WindowNotices.bottom
        z: 1000
    }

    // While the quit waits for captures before the window closes, the
    // screens and the notices below the status strip take nothing: a
    // dimmed cover over them takes every press, wheel turn, hover and key,
    // so that no control changes or looks ready (the mode switcher, the
    // record button) when nothing it starts would run.
    Rectangle {
        id: closingCover
        objectName: "closingCover"
        anchors.fill: parent
        anchors.topMargin: statusStrip.height
        z: 2000
        visible: window.shell.closingNotice !== ""
        color: "#99000000"
        onVisibleChanged: {
            if (visible)
                forceActiveFocus()
        }
        Keys.onShortcutOverride: (event) => { event.accepted = true }
        Keys.onPressed: (event) => { event.accepted = true }
        Keys.onReleased: (event) => { event.accepted = true }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: (wheel) => { wheel.accepted = true }
        }
    }

    // How far down the status strip and the notices reach; the screens are
    // laid out below it, and so are the sheets over them (the library
    // pickers).
    Binding {
        target: WindowNotices
        property: "bottom"
        value: notices.height > 0 ? notices.y + notices.height + notices.spacing : statusStrip.height
    }
    Binding {
        target: WindowNotices
        property: "screensBelow"
        value: true
    }

    // A screen that locks the orientation turns the window between its
    // portrait and landscape sizes.
    Connections {
        target: OrientationLock
        function onSupportedOrientationsUpdateRequested(mask) {
            const size = OrientationLock.windowSizeForMask(Qt.size(window.width, window.height), mask)
            window.width = size.width
            window.height = size.height
        }
    }
}
