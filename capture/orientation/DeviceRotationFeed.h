#pragma once

#include <QObject>
#include <QPointer>

namespace lumo {

class DeviceOrientationManager;

// Tells the toolkit's rotation listeners (DeviceRotationViewModifier) how the
// device is held, from the orientation manager: the accelerometer (Qt
// Sensors or the synthetic one) on a phone, the platform's notifications on
// a tablet. While it lives it
// - is the modifier's orientation provider: the manager's orientation while
//   the manager follows the device, the primary screen's otherwise;
// - posts "DeviceOrientationDidChange" on every change the device makes (not
//   on the reset to portrait that a stop makes);
// - keeps the manager following: a stop (the camera screen leaving) is
//   followed, on the next turn of the event loop, by a new start.
// The application makes one at start-up; GUI thread only.
class DeviceRotationFeed : public QObject {
    Q_OBJECT
public:
    explicit DeviceRotationFeed(DeviceOrientationManager& manager, QObject* parent = nullptr);
    // Removes the provider: listeners fall back to the primary screen.
    ~DeviceRotationFeed() override;

private:
    bool follows() const;

    QPointer<DeviceOrientationManager> m_manager;
};

}  // namespace lumo
