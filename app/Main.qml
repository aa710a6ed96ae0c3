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
    visible: true
    title: "Lumo Stereo Shooter"
    color: "#000000"

    // The roots are loaded by address, so the one not shown is not even compiled.
    Loader {
        id: rootLoader
        objectName: "rootLoader"
        anchors.fill: parent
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
    // saved and failed messages), above every screen.
    ProgressHudOverlay {
        objectName: "progressHud"
        anchors.fill: parent
        z: 1000
    }

    // A recording's movie is made after its stop; over whatever screen the
    // user has gone to, this says how far it is.
    Rectangle {
        objectName: "movieBuildProgress"
        visible: window.shell.movieBuilds.busy
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 96
        width: buildText.implicitWidth + 24
        height: 30
        radius: 15
        color: "#b3000000"
        Text {
            id: buildText
            objectName: "movieBuildProgressText"
            anchors.centerIn: parent
            color: "#ffffff"
            font.pixelSize: 14
            font.weight: Font.DemiBold
            text: qsTranslate("Localizable", "Saving video… %1%")
                      .arg(Math.floor(window.shell.movieBuilds.progress * 100))
        }
    }

    // The photo library could not be opened (a damaged index, another
    // process using it): said over every screen, which keep working on what
    // needs no library.
    Rectangle {
        id: libraryProblem
        objectName: "libraryProblem"
        visible: window.shell.libraryProblem !== ""
        z: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        anchors.topMargin: 54
        height: problemText.implicitHeight + 24
        radius: 12
        color: "#D0302C"
        Text {
            id: problemText
            objectName: "libraryProblemText"
            anchors.fill: parent
            anchors.margins: 12
            text: window.shell.libraryProblem
            color: "#FFFFFF"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }

    // The settings file does not take what is changed (a read-only folder,
    // a full disk): said over every screen, below the library's problem.
    Rectangle {
        id: settingsProblem
        objectName: "settingsProblem"
        visible: window.shell.settingsProblem !== ""
        z: 10
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: libraryProblem.visible ? libraryProblem.bottom : parent.top
        anchors.margins: 12
        anchors.topMargin: libraryProblem.visible ? 8 : 54
        height: settingsProblemText.implicitHeight + 24
        radius: 12
        color: "#D0302C"
        Text {
            id: settingsProblemText
            objectName: "settingsProblemText"
            anchors.fill: parent
            anchors.margins: 12
            text: window.shell.settingsProblem
            color: "#FFFFFF"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }

    // How far down the two notices reach: the sheets over the whole window
    // (the library pickers) start their content below them.
    Binding {
        target: WindowNotices
        property: "bottom"
        value: settingsProblem.visible ? settingsProblem.y + settingsProblem.height
             : libraryProblem.visible ? libraryProblem.y + libraryProblem.height
             : 0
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
