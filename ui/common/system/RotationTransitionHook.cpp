/*
 * Watches a window for resizes and posts each one as a transition with the new size and a device
 * orientation. install() attaches the hook as an event filter; on a resize, eventFilter() turns
 * the old and new sizes into a quarter-turn or identity transform, finds the orientation the
 * transition started from, and derives the device orientation from the two. The window is the
 * hook's parent, so the hook is destroyed with it.
 */
#include "system/RotationTransitionHook.h"

#include "system/ApplicationWindows.h"
#include "system/NotificationCenter.h"
#include "system/NotificationName.h"
#include "system/WindowTransition.h"

#include <QQuickWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <numbers>

namespace lumo {
namespace {

// A dynamic property under this name lets installedOn() find the hook from the window alone.
constexpr const char* kHookProperty = "_lumo_rotationTransitionHook";
// Angles within this many degrees of a quarter or half turn count as one.
constexpr double kAngleToleranceDegrees = 1e-6;

bool isPortrait(QSize size) {
    return size.height() >= size.width();
}

// The shape decides between portrait and landscape, a square being portrait; the screen only picks
// the landscape side, landscapeRight when there is none.
InterfaceOrientation orientationOf(QSize size, const QScreen* screen) {
    if (isPortrait(size))
        return InterfaceOrientation::portrait;
    if (screen && screen->orientation() == Qt::InvertedLandscapeOrientation)
        return InterfaceOrientation::landscapeLeft;
    return InterfaceOrientation::landscapeRight;
}

}  // namespace

RotationTransitionHook::RotationTransitionHook(QWindow* window, NotificationCenter* center)
    : QObject(window), m_window(window), m_center(center) {}

RotationTransitionHook* RotationTransitionHook::install(QWindow* rootWindow, NotificationCenter* center) {
    if (!rootWindow)
        return nullptr;
    // A second filter would post every resize twice. The existing hook keeps its own centre,
    // whatever `center` says.
    if (RotationTransitionHook* existing = installedOn(rootWindow))
        return existing;
    auto* hook = new RotationTransitionHook(rootWindow, center ? center : &NotificationCenter::defaultCenter());
    rootWindow->installEventFilter(hook);
    rootWindow->setProperty(kHookProperty, QVariant::fromValue(static_cast<QObject*>(hook)));
    return hook;
}

RotationTransitionHook* RotationTransitionHook::installedOn(const QWindow* window) {
    if (!window)
        return nullptr;
    return qobject_cast<RotationTransitionHook*>(window->property(kHookProperty).value<QObject*>());
}

DeviceOrientation RotationTransitionHook::deviceOrientationForTransitionTransform(
    const QTransform& transform, std::optional<InterfaceOrientation> rootOrientation) {
    // rotate(90) gives m11 = 0 and m12 = 1, so the angle is +90; rotate(-90) gives -90.
    const double angle = std::atan2(transform.m12(), transform.m11()) * (180.0 / std::numbers::pi);
    if (rootOrientation == InterfaceOrientation::portrait)
        return angle > 0 ? DeviceOrientation::landscapeRight : DeviceOrientation::landscapeLeft;
    // From landscape, or with no known root orientation, a quarter turn either way leads to
    // portrait and a half turn to a landscape side. The tolerance absorbs rounding in the
    // conversion to degrees.
    const double turn = std::abs(angle);
    if (std::abs(turn - 90.0) <= kAngleToleranceDegrees)
        return DeviceOrientation::portrait;
    if (std::abs(turn - 180.0) <= kAngleToleranceDegrees)
        return rootOrientation == InterfaceOrientation::landscapeRight ? DeviceOrientation::landscapeRight
                                                                       : DeviceOrientation::landscapeLeft;
    return DeviceOrientation::unknown;
}

DeviceOrientation RotationTransitionHook::deviceOrientationForTransitionTransform(const QTransform& transform) {
    std::optional<InterfaceOrientation> root;
    if (QQuickWindow* window = ApplicationWindows::firstWindow())
        root = interfaceOrientation(*window);
    return deviceOrientationForTransitionTransform(transform, root);
}

InterfaceOrientation RotationTransitionHook::interfaceOrientation(const QWindow& window) {
    return orientationOf(window.size(), window.screen());
}

QTransform RotationTransitionHook::transitionTransform(QSize oldSize, QSize newSize) {
    QTransform transform;
    // Invalid sizes and resizes that keep the shape class leave the identity. 390 by 844 to 844 by
    // 390 gives +90, the way back -90.
    if (!oldSize.isValid() || !newSize.isValid() || isPortrait(oldSize) == isPortrait(newSize))
        return transform;
    transform.rotate(isPortrait(oldSize) ? 90.0 : -90.0);
    return transform;
}

bool RotationTransitionHook::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_window.data() && m_center) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        const QTransform transform = transitionTransform(resize->oldSize(), resize->size());
        // The window has its new geometry already when the event arrives; the
        // transition starts from the old one.
        std::optional<InterfaceOrientation> root;
        if (QQuickWindow* first = ApplicationWindows::firstWindow()) {
            // When this window goes from 390 by 844 to 844 by 390, the old size makes the root
            // portrait, and +90 then yields landscapeRight. The current size would make it
            // landscape and yield portrait. Another window that comes first is taken as it stands
            // now.
            const bool fromOldSize = first == m_window.data() && resize->oldSize().isValid();
            root = fromOldSize ? orientationOf(resize->oldSize(), first->screen()) : interfaceOrientation(*first);
        }
        WindowTransition transition{QSizeF(resize->size()), deviceOrientationForTransitionTransform(transform, root)};
        // Event filters run before the window's own handler, so observers hear of the resize
        // before the window handles it.
        m_center->post(QLatin1String(NotificationName::hookWindowWillTransition), QVariant::fromValue(transition));
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lumo
