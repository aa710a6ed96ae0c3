#pragma once

#include "metrics/DeviceOrientation.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTransform>

#include <optional>

class QWindow;

namespace lumo {

class NotificationCenter;

// Tells the screens that the root window is about to change size: an event
// filter on the root window that, for every resize, posts
// "HookWindowWillTransition" with a WindowTransition (the new size and the
// device orientation the change leads to) through the notification centre,
// before the window handles the resize itself. Other windows are not
// watched, so a resize of any other window posts nothing.
//
// A resize that swaps the window between portrait and landscape is a quarter
// turn (portrait to landscape +90 degrees, back -90); any other resize is no
// turn at all.
class RotationTransitionHook : public QObject {
    Q_OBJECT
public:
    // Watches `rootWindow` and posts to `center` (the default centre when
    // null). Installing twice on one window gives the same hook; the hook
    // goes away with its window.
    static RotationTransitionHook* install(QWindow* rootWindow, NotificationCenter* center = nullptr);
    static RotationTransitionHook* installedOn(const QWindow* window);

    // The device orientation a transition with this target transform leads
    // to, the root window being in `rootOrientation` (nothing: no window).
    // angle = atan2(b, a) in degrees. From portrait: landscape right for a
    // positive angle, else landscape left. Otherwise: a quarter turn gives
    // portrait; a half turn landscape right when the root is in landscape
    // right, else landscape left; any other angle unknown.
    static DeviceOrientation deviceOrientationForTransitionTransform(const QTransform& transform,
                                                                     std::optional<InterfaceOrientation> rootOrientation);
    // The same for the application's first window.
    static DeviceOrientation deviceOrientationForTransitionTransform(const QTransform& transform);

    // How a window of that size is oriented: portrait when it is at least as
    // tall as wide, else landscape right (landscape left when its screen is
    // upside-down landscape).
    static InterfaceOrientation interfaceOrientation(const QWindow& window);
    // The turn from one window size to the next (see the class comment).
    static QTransform transitionTransform(QSize oldSize, QSize newSize);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RotationTransitionHook(QWindow* window, NotificationCenter* center);

    QPointer<QWindow> m_window;
    QPointer<NotificationCenter> m_center;
};

}  // namespace lumo
