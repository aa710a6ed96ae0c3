import QtQuick
import QtQuick.Controls
import Lumo.Media
import Lumo.UI

// The picking grid: navigation bar (Cancel, title, Add(n)), square cells
// with thumbnails, duration badges and the selected check mark, and the
// select-all button. Every decision is the model's; this view draws and
// forwards taps, drags and its scroll geometry.
//
// By keys: Tab goes from Cancel to Add, the grid and select-all; in the
// grid the arrows move a ring from cell to cell, Space chooses or unchooses
// the ringed cell and Return presses Add. The sheet holds the keyboard while
// it shows, with no ring until the first Tab.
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
        root.forceActiveFocus()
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
        TabStop {
            objectName: "pickerCancel"
            property alias text: cancelLabel.text
            anchors { left: parent.left; leftMargin: 16; verticalCenter: parent.verticalCenter }
            implicitWidth: cancelLabel.implicitWidth
            implicitHeight: cancelLabel.implicitHeight
            // Escape in the window presses it as a Back.
            function tapped() { root.model.cancel() }
            onKeyPressed: root.model.cancel()
            Text {
                id: cancelLabel
                text: root.model.cancelText
                color: "#0A84FF"
                font.pixelSize: 17
            }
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
        TabStop {
            objectName: "pickerAdd"
            property alias text: addLabel.text
            anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
            implicitWidth: addLabel.implicitWidth
            implicitHeight: addLabel.implicitHeight
            enabled: root.model.addEnabled
            onKeyPressed: root.model.confirmSelection()
            Text {
                id: addLabel
                text: root.model.addText
                font.pixelSize: 17
                font.bold: true
                color: root.model.addEnabled ? "#0A84FF" : Qt.rgba(0.56, 0.56, 0.58, 0.5)
            }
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

    // The grid and the drag over it: one stop of Tab.
    FocusScope {
        id: gridArea
        objectName: "pickerGridStop"
        visible: !root.model.empty
        activeFocusOnTab: true
        // One spacing wider than the screen: every cell, the last column's
        // included, takes its side plus the spacing.
        anchors { left: parent.left; right: parent.right; rightMargin: -2; top: bar.bottom; bottom: selectAll.top }
        anchors.topMargin: root.topInset > 0 ? Math.max(0, root.topInset + 8 - bar.height) : 0

        GridView {
            id: grid
            objectName: "pickerGrid"
            anchors.fill: parent
            focus: true
            clip: true
            model: root.model
            cellWidth: root.selection.cellSide + 2
            cellHeight: root.selection.cellSide + 2
            boundsBehavior: Flickable.StopAtBounds
            interactive: !dragArea.dragging
            // The focus is on the ringed cell, which the arrows move (the view's
            // own keys) and the view keeps in sight.
            onCurrentIndexChanged: if (activeFocus) positionViewAtIndex(currentIndex, GridView.Contain)
            onActiveFocusChanged: {
                if (!activeFocus)
                    return
                // A grid filled after it was made has no ringed cell yet: the first is.
                if (currentIndex < 0 && count > 0)
                    currentIndex = 0
                positionViewAtIndex(currentIndex, GridView.Contain)
            }
            // Shift+Tab leaves the grid for the stop before it (from a cell,
            // the chain would lead back into the grid).
            Keys.onBacktabPressed: event => {
                event.accepted = true
                const previous = gridArea.nextItemInFocusChain(false)
                if (previous)
                    previous.forceActiveFocus(Qt.BacktabFocusReason)
            }
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Space) {
                    event.accepted = true
                    if (!event.isAutoRepeat && grid.currentIndex >= 0)
                        root.selection.toggleSelection(grid.currentIndex)
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    if (!event.isAutoRepeat && root.model.addEnabled)
                        root.model.confirmSelection()
                }
            }
            // Above the drag area, inside the screen: the bar takes its own drags.
            ScrollBar.vertical: ScrollBar {
                objectName: "pickerScrollBar"
                parent: root
                z: 1
                x: root.width - width
                y: gridArea.y
                height: gridArea.height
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
                // Along the cell's inside edge, clear of the check mark and the
                // duration (4 points in): the grid clips at its sides.
                FocusRing {
                    gap: -3
                    cornerRadius: 1
                    shown: cell.activeFocus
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

    TabStop {
        id: selectAll
        objectName: "pickerSelectAll"
        property alias text: selectAllLabel.text
        visible: !root.model.empty
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
        implicitWidth: selectAllLabel.implicitWidth
        implicitHeight: selectAllLabel.implicitHeight
        onKeyPressed: root.selection.toggleSelectAll()
        // Inside its padding: the sheet ends below it.
        focusRing.gap: -6
        Text {
            id: selectAllLabel
            padding: 16
            text: (root.selection.allSelected ? "\u2611 " : "\u2610 ") + root.model.selectAllText
            color: "white"
            font.pixelSize: 17
            font.bold: true
        }
        MouseArea { anchors.fill: parent; onClicked: root.selection.toggleSelectAll() }
    }
}
