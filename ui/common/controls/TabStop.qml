import QtQuick
import Lumo.UI

// An item the keyboard reaches: Tab stops at it, Space, Return or Enter
// press it (`keyPressed`, as a click presses it), and a ring shows around it
// while it has the focus. A stop that a click gives the focus to
// (`takeFocusByClick`) holds it without the ring, as a button does.
FocusReasonItem {
    id: stop
    signal keyPressed()
    property alias focusRing: ring

    function takeFocusByClick() {
        if (!stop.activeFocus)
            stop.forceActiveFocus(Qt.MouseFocusReason)
    }

    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
        event.accepted = true
        if (!event.isAutoRepeat && stop.enabled)
            stop.keyPressed()
    }
    FocusRing {
        id: ring
        shown: stop.visualFocus
    }
}
