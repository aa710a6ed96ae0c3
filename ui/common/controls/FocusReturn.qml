import QtQuick

// Gives the keyboard focus back once what covered a screen goes away. While
// a sheet, an alert, a dialog or an export covers the screen, the screen
// disables its controls, and the one with the focus loses it; a page pushed
// over the screen hides it. When the cover is closed, or the page over the
// screen goes, with nothing else taking the focus meanwhile (no other
// control chosen), the control that had the focus last gets it back, and
// shows its ring again if the keyboard had put the focus there (not when a
// click had). A screen places one beside its controls.
Item {
    id: keeper
    // The items holding the controls the cover disables.
    property list<Item> controls
    // Something covers the controls.
    property bool covered: false

    // The control of `controls` that last had the focus while uncovered,
    // and how it got it.
    property Item kept: null
    property bool ringed: false
    property int reason: Qt.OtherFocusReason

    function holds(item) {
        for (let i = 0; i < keeper.controls.length; ++i) {
            for (let parent = item; parent; parent = parent.parent) {
                if (parent === keeper.controls[i])
                    return true
            }
        }
        return false
    }
    // Whether the control shows that it has the focus: its visualFocus (a
    // control's, a TabStop's), or its focus itself for an item that rings
    // whenever it has it.
    function showsFocus(item) {
        return item.visualFocus !== undefined ? item.visualFocus : item.activeFocus
    }
    function giveBack() {
        const item = keeper.kept
        if (keeper.covered || !keeper.visible || !item || !item.visible || !item.enabled || !keeper.holds(item))
            return
        if (item.activeFocus) {
            if (keeper.ringed && !keeper.showsFocus(item) && item.focusReason !== undefined)
                item.focusReason = Qt.TabFocusReason
            return
        }
        if (keeper.focusIsFree())
            item.forceActiveFocus(keeper.ringed ? Qt.TabFocusReason : keeper.reason)
    }
    // Nothing has taken the focus meanwhile: it is nowhere, it was left on
    // something put away (the Back of a page that went), or on no control of
    // the screen (the holder of a sheet that closed) or above it.
    function focusIsFree() {
        const now = keeper.Window.activeFocusItem
        if (!now || !now.visible || !now.enabled)
            return true
        if (now.activeFocusOnTab)
            return false
        const screen = keeper.parent
        for (let item = now; item; item = item.parent) {
            if (item === screen)
                return true
        }
        for (let item = screen; item; item = item.parent) {
            if (item === now)
                return true
        }
        return false
    }

    onCoveredChanged: if (!covered) Qt.callLater(keeper.giveBack)
    // The screen shows again: the page over it has gone.
    onVisibleChanged: if (visible) Qt.callLater(keeper.giveBack)
    Connections {
        target: keeper.Window.window
        function onActiveFocusItemChanged() {
            const item = keeper.Window.activeFocusItem
            if (keeper.covered || !keeper.visible || !item || !item.activeFocusOnTab || !keeper.holds(item))
                return
            keeper.kept = item
            keeper.ringed = keeper.showsFocus(item)
            keeper.reason = item.focusReason !== undefined ? item.focusReason : Qt.TabFocusReason
        }
    }
}
