#pragma once

#include "orientation/DeviceOrientationSource.h"

namespace lumo {

// Orientation notifications on demand, for tests and the debug keyboard.
class SyntheticOrientationSource : public DeviceOrientationSource {
public:
    DeviceOrientation orientation() const override { return m_orientation; }
    void setObserver(Observer observer) override { m_observer = std::move(observer); }
    void removeObserver() override { m_observer = nullptr; }

    bool hasObserver() const { return static_cast<bool>(m_observer); }
    // Takes the new orientation and notifies the observer, if any.
    void setOrientation(DeviceOrientation orientation);

private:
    DeviceOrientation m_orientation = DeviceOrientation::unknown;
    Observer m_observer;
};

}  // namespace lumo
