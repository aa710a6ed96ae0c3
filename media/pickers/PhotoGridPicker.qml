import QtQuick
import QtQuick.Controls
import Lumo.Media

// The picking grid: navigation bar (Cancel, title, Add(n)), square cells
// with thumbnails, duration badges and the selected check mark, and the
// select-all button. Every decision is the model's; this view draws and
// forwards taps, drags and its scroll geometry.
Rectangle {
    id: root
    required property PhotoGridPickerModel model
    readonly property GridSelectionModel selection: model.selection
    // How far down from the top something of the window is drawn over the
    // sheet (its notices): the cells start below it, the bar stays on top.
    property real topInset: 0
    color: "black"

    Component.onCompleted: {
        model.prepareThumbnails(root)
        model.loadAssets()
    }

    // The sheet takes every press that none of its controls takes: nothing
    // of the screen beneath it reacts. Its controls are items that accept
    // their presses, so nothing beneath can take a press over from them.
    MouseArea {
        objectName: "pickerBackdrop"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Item {
        id: bar
        objectName: "pickerNavigationBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 44
        Text {
            objectName: "pickerCancel"
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            text: root.model.cancelText
            color: "#0A84FF"
            font.pixelSize: 17
            MouseArea { anchors.fill: parent; onClicked: root.model.cancel() }
        }
        Text {
            objectName: "pickerTitle"
            anchors.centerIn: parent
            text: root.model.title
            color: "white"
            font.pixelSize: 17
            font.bold: true
        }
        Text {
            objectName: "pickerAdd"
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            text: root.model.addText
            font.pixelSize: 17
            font.bold: true
            color: root.model.addEnabled ? "#0A84FF" : Qt.rgba(0.56, 0.56, 0.58, 0.5)
            enabled: root.model.addEnabled
            MouseArea { anchors.fill: parent; onClicked: root.model.confirmSelection() }
        }
    }

    // While the library opens: the bar's Cancel already works.
    Column {
        objectName: "pickerOpening"
        visible: root.model.opening
        anchors.centerIn: parent
        spacing: 12
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            running: root.model.opening
        }
        Text {
            objectName: "pickerOpeningText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.model.openingText
            color: "white"
            font.pixelSize: 17
        }
    }

    // Why the library could not be opened, whole: it names the folder or
    // the process that holds it.
    TextEdit {
        objectName: "pickerLibraryProblem"
        visible: root.model.libraryProblem.length > 0
        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 24 }
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        readOnly: true
        selectByMouse: true
        text: root.model.libraryProblem
        color: "white"
        font.pixelSize: 15
    }

    Column {
        objectName: "pickerEmptyState"
        visible: root.model.empty && !root.model.opening && root.model.libraryProblem.length === 0
        anchors.centerIn: parent
        spacing: 0
        opacity: 0.8
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "\u2315"
            color: "white"
            font.pixelSize: 30
            font.weight: Font.Light
            padding: 10
        }
        Text {
            objectName: "pickerEmptyText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.model.emptyText
            color: "white"
            font.pixelSize: 17
        }
        Item { width: 1; height: 100 }
    }

    GridView {
        id: grid
        objectName: "pickerGrid"
        visible: !root.model.empty
        // One spacing wider than the screen: every cell, the last column's
        // included, takes its side plus the spacing.
        anchors { left: parent.left; right: parent.right; rightMargin: -2; top: bar.bottom; bottom: selectAll.top }
        anchors.topMargin: root.topInset > 0 ? Math.max(0, root.topInset + 8 - bar.height) : 0
        clip: true
        model: root.model
        cellWidth: root.selection.cellSide + 2
        cellHeight: root.selection.cellSide + 2
        boundsBehavior: Flickable.StopAtBounds
        interactive: !dragArea.dragging
        // Above the drag area, inside the screen: the bar takes its own drags.
        ScrollBar.vertical: ScrollBar {
            objectName: "pickerScrollBar"
            parent: root
            z: 1
            anchors { top: grid.top; bottom: grid.bottom; right: root.right }
        }

        Component.onCompleted: root.syncGeometry()
        onWidthChanged: root.syncGeometry()
        onHeightChanged: root.syncGeometry()
        onContentYChanged: root.selection.contentY = contentY - originY

        delegate: Item {
            id: cell
            objectName: "pickerCell"
            required property int index
            required property string thumbnail
            required property bool isVideo
            required property string durationText
            required property bool selected
            width: root.selection.cellSide
            height: root.selection.cellSide

            Rectangle { anchors.fill: parent; color: "#8E8E93"; visible: thumb.status !== Image.Ready }
            Image {
                id: thumb
                objectName: "pickerThumbnail"
                anchors.fill: parent
                source: cell.thumbnail
                sourceSize: Qt.size(80 * Screen.devicePixelRatio, 80 * Screen.devicePixelRatio)
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                cache: false  // a cell's picture lives with the cell: scrolling far keeps memory flat
                clip: true
            }
            Rectangle { anchors.fill: parent; color: "white"; opacity: cell.selected ? 0.3 : 0 }
            Rectangle {
                objectName: "pickerCheckmark"
                visible: cell.selected
                anchors { right: parent.right; bottom: parent.bottom; margins: 4 }
                width: 22; height: 22; radius: 11
                color: "white"
                Rectangle {
                    anchors.centerIn: parent
                    width: 20; height: 20; radius: 10
                    color: "#0A84FF"
                    Text { anchors.centerIn: parent; text: "\u2713"; color: "white"; font.pixelSize: 14; font.bold: true }
                }
            }
            Text {
                objectName: "pickerDuration"
                visible: !cell.selected && cell.isVideo
                anchors { right: parent.right; bottom: parent.bottom; margins: 4 }
                text: cell.durationText
                color: "white"
                font.pixelSize: 12
                font.bold: true
                style: Text.Outline
                styleColor: Qt.rgba(0, 0, 0, 0.33)
            }
        }
    }

    // The drag forwarded to the model, in the grid's visible area.
    MouseArea {
        id: dragArea
        objectName: "pickerDragArea"
        anchors.fill: grid
        visible: grid.visible
        property point start
        property bool dragging: false
        propagateComposedEvents: true
        onPressed: (mouse) => { start = Qt.point(mouse.x, mouse.y); dragging = false; mouse.accepted = true }
        onPositionChanged: (mouse) => {
            if (!dragging && Math.hypot(mouse.x - start.x, mouse.y - start.y) < 10)
                return
            dragging = true
            root.selection.dragChanged(start, Qt.point(mouse.x, mouse.y))
        }
        onReleased: (mouse) => {
            if (dragging)
                root.selection.dragEnded()
            else
                root.selection.toggleSelection(root.selection.cellAt(Qt.point(mouse.x, mouse.y)))
            dragging = false
        }
        onCanceled: { if (dragging) root.selection.dragEnded(); dragging = false }
    }

    Connections {
        target: root.selection
        function onContentYChanged() {
            if (grid.contentY - grid.originY !== root.selection.contentY)
                grid.contentY = root.selection.contentY + grid.originY
        }
    }

    function syncGeometry() {
        selection.compact = width < 600
        selection.gridWidth = root.width
        selection.viewHeight = grid.height
    }
    onWidthChanged: syncGeometry()

    Text {
        id: selectAll
        objectName: "pickerSelectAll"
        visible: !root.model.empty
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
        padding: 16
        text: (root.selection.allSelected ? "\u2611 " : "\u2610 ") + root.model.selectAllText
        color: "white"
        font.pixelSize: 17
        font.bold: true
        MouseArea { anchors.fill: parent; onClicked: root.selection.toggleSelectAll() }
    }
}
