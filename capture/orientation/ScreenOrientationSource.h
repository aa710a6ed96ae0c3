#pragma once

#include "orientation/DeviceOrientationSource.h"

#include <QMetaObject>

namespace lumo {

// Orientation notifications from the primary screen's orientation changes
// (QScreen), read the way the rest of the interface reads them
// (DeviceRotationViewModifier). Without a GUI application or a screen it
// reports `unknown` and never notifies.
class ScreenOrientationSource : public DeviceOrientationSource {
public:
    ScreenOrientationSource() = default;
    ~ScreenOrientationSource() override;

    DeviceOrientation orientation() const override;
    void setObserver(Observer observer) override;
    void removeObserver() override;

private:
    QMetaObject::Connection m_connection;
};

}  // namespace lumo
