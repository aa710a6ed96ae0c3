/*
 * Filters key presses and looks them up in a table of poses; a match updates both synthetic
 * sources. The accelerometer only stores its sample, which shows when it is next polled, while the
 * orientation source calls its observer before the filter returns.
 */
#include "orientation/SyntheticMotionShortcuts.h"

#include "orientation/SyntheticAccelerometerSource.h"
#include "orientation/SyntheticOrientationSource.h"

#include <QKeyEvent>
#include <QWindow>

namespace lumo {
namespace {

struct Pose {
    int key;
    AccelerometerData sample;
    DeviceOrientation notified;
};

// Each row is one physical pose with the label each path gives it. Ctrl+Alt+Left sets x = +1 g,
// which is above the 0.75 g threshold and so classified as landscapeLeft, and notifies
// landscapeRight. Swapping the labels of one column alone would make the two paths disagree about
// the pose.
constexpr Pose kPoses[] = {
    {Qt::Key_Up, SyntheticAccelerometerSource::kPortrait, DeviceOrientation::portrait},
    {Qt::Key_Down, SyntheticAccelerometerSource::kPortraitUpsideDown, DeviceOrientation::portraitUpsideDown},
    {Qt::Key_Left, SyntheticAccelerometerSource::kLandscapeLeft, DeviceOrientation::landscapeRight},
    {Qt::Key_Right, SyntheticAccelerometerSource::kLandscapeRight, DeviceOrientation::landscapeLeft},
    {Qt::Key_PageDown, SyntheticAccelerometerSource::kFaceUp, DeviceOrientation::faceUp},
};

}  // namespace

SyntheticMotionShortcuts::SyntheticMotionShortcuts(std::shared_ptr<SyntheticAccelerometerSource> accelerometer,
                                                   std::shared_ptr<SyntheticOrientationSource> tabletSource,
                                                   QObject* parent)
    : QObject(parent), m_accelerometer(std::move(accelerometer)), m_tabletSource(std::move(tabletSource)) {}

bool SyntheticMotionShortcuts::eventFilter(QObject* watched, QEvent* event) {
    // A key event travels from the window to the item that has focus; only
    // its arrival at the window counts.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QWindow*>(watched))
        return QObject::eventFilter(watched, event);
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers wanted = Qt::ControlModifier | Qt::AltModifier;
    // Both modifiers must be held; further ones, such as the keypad flag that some platforms set
    // on arrow keys, do not prevent a match.
    if ((keyEvent->modifiers() & wanted) != wanted)
        return QObject::eventFilter(watched, event);
    for (const Pose& pose : kPoses) {
        if (keyEvent->key() != pose.key)
            continue;
        // Either source may be null; the other is still moved.
        if (m_accelerometer)
            m_accelerometer->setSample(pose.sample);
        if (m_tabletSource)
            m_tabletSource->setOrientation(pose.notified);
        // The press is consumed, so the focused item does not also act on the arrow or page key.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lumo
