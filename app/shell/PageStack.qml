import QtQuick
import QtQuick.Controls
import Lumo.App
import Lumo.UI

// The page stack over the home screen: it follows the navigation path
// through the router, popping and pushing only the pages that changed. A
// screen's backRequested leaves its page through the navigation model. A
// bar with Back sits above the pages that have no way back of their own:
// the settings page, where Back leaves the page, and the pages it pushes
// itself, where Back pops just that page.
Item {
    id: root
    required property AppShell shell
    readonly property alias stack: stack
    readonly property alias router: router
    // The screens of the router's entries, bottom first.
    property var entryItems: []
    readonly property var currentEntry: {
        const index = root.entryItems.indexOf(stack.currentItem)
        return index >= 0 ? router.entryAt(index) : null
    }
    readonly property bool showsBackBar: stack.depth > 1 && (root.currentEntry ? root.currentEntry.showsBackBar : true)

    function follow(keptCount, added) {
        stack.pop(keptCount > 0 ? root.entryItems[keptCount - 1] : stack.get(0), StackView.Immediate)
        const items = root.entryItems.slice(0, keptCount)
        for (const entry of added) {
            const item = stack.push(String(entry.screenUrl), entry.screenProperties, StackView.Immediate)
            if (item && typeof item.backRequested === "function")
                item.backRequested.connect(() => root.shell.navigationModel.popPage())
            items.push(item)
        }
        root.entryItems = items
    }

    function goBack() {
        if (root.entryItems.indexOf(stack.currentItem) >= 0)
            root.shell.navigationModel.popPage()
        else if (stack.depth > 1)
            stack.pop(StackView.Immediate)
    }

    // The control that last took the focus on each page, and whether it
    // showed it (it was reached by the keyboard). A page that comes back
    // (Escape, Back) shows the ring again on that control, as the keyboard
    // left it: the focus coming back is no keyboard's move of its own.
    property var focusOfPages: []
    function pageOf(item) {
        for (; item; item = item.parent) {
            if (item.parent === stack)
                return item
        }
        return null
    }
    function showsFocus(item) {
        return item.visualFocus !== undefined ? item.visualFocus : item.activeFocus
    }
    function focusTaken(item) {
        const page = root.pageOf(item)
        if (!page)
            return
        const kept = root.focusOfPages.find(entry => entry.page === page)
        if (!kept)
            root.focusOfPages.push({ page: page, item: item, shown: root.showsFocus(item) })
        else if (kept.item !== item)
            Object.assign(kept, { item: item, shown: root.showsFocus(item) })
        else if (page === stack.currentItem && kept.shown)
            root.showFocusAgain(item)
        // What is gone (a page popped, a control destroyed) is forgotten.
        root.focusOfPages = root.focusOfPages.filter(entry => entry.page && entry.item &&
                                                              root.pageOf(entry.item) === entry.page)
    }
    // The control's ring again: the focus back on it, unless it has gone to
    // something else meanwhile (over the page, or on it by a click).
    function showFocusAgain(item) {
        // A control put away meanwhile (the overlay that covered the page)
        // takes it no more.
        if (root.showsFocus(item) || !item.visible || !item.enabled)
            return
        const now = root.Window.activeFocusItem
        if (item.activeFocus && item.focusReason !== undefined)
            item.focusReason = Qt.TabFocusReason
        else if (!item.activeFocus && (!now || now === stack || now === root.pageOf(item)))
            item.forceActiveFocus(Qt.TabFocusReason)
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const item = root.Window.activeFocusItem
            if (item)
                root.focusTaken(item)
        }
    }
    Connections {
        target: stack
        function onCurrentItemChanged() {
            const kept = root.focusOfPages.find(entry => entry.page === stack.currentItem)
            if (!kept || !kept.shown)
                return
            // The control as the page kept it now: one that takes the focus
            // meanwhile (by a click, or given back) is no longer to be ringed.
            const item = kept.item
            Qt.callLater(() => {
                if (stack.currentItem === kept.page && kept.item === item && kept.shown &&
                        root.pageOf(item) === kept.page)
                    root.showFocusAgain(item)
            })
        }
    }

    PageRouter {
        id: router
        shell: root.shell
        onTailReplaced: (keptCount, added) => root.follow(keptCount, added)
    }
    Component.onCompleted: router.start()

    ToolBar {
        id: backBar
        objectName: "backBar"
        visible: root.showsBackBar
        width: parent.width
        height: visible ? 44 : 0
        background: Rectangle { color: "#000000" }
        ToolButton {
            id: backButton
            objectName: "backButton"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTranslate("Localizable", "Back")
            palette.buttonText: "#0a84ff"
            onClicked: root.goBack()
            Keys.onReturnPressed: root.goBack()
            Keys.onEnterPressed: root.goBack()
            FocusRing {
                gap: -2
                shown: backButton.visualFocus
            }
        }
        Label {
            anchors.centerIn: parent
            text: stack.currentItem && stack.currentItem.title !== undefined ? stack.currentItem.title : ""
            font.bold: true
        }
    }
    StackView {
        id: stack
        objectName: "pageStack"
        anchors.top: backBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        initialItem: String(root.shell.homeScreenUrl)
    }
}
