#pragma once

#include <QObject>

#include <memory>

namespace lumo {

class SyntheticAccelerometerSource;
class SyntheticOrientationSource;

// Keyboard shortcuts that move the synthetic motion sources, for trying the
// camera screen's rotation on a desktop. Installed as an application-wide
// event filter; the keys are Ctrl+Alt with
//   Up: portrait, Down: upside down, Left: the device's left edge up,
//   Right: its right edge up, Page Down: lying face up.
// Both sources take the same physical pose, each with its own label (the
// accelerometer's landscapeLeft is the notifications' landscapeRight).
class SyntheticMotionShortcuts : public QObject {
    Q_OBJECT
public:
    SyntheticMotionShortcuts(std::shared_ptr<SyntheticAccelerometerSource> accelerometer,
                             std::shared_ptr<SyntheticOrientationSource> tabletSource, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<SyntheticAccelerometerSource> m_accelerometer;
    std::shared_ptr<SyntheticOrientationSource> m_tabletSource;
};

}  // namespace lumo
