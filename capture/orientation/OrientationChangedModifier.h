#pragma once

#include "metrics/DeviceOrientation.h"

#include <QObject>
#include <QPointer>

#include <functional>

namespace lumo {

class DeviceOrientationManager;

// Runs an action with each new orientation of a manager: on every change of
// its current orientation, never for the value it holds when attached. Lives
// as long as the view it belongs to (its QObject parent).
class OrientationChangedModifier : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(DeviceOrientation)>;

    OrientationChangedModifier(DeviceOrientationManager& deviceOrientationManager, Action action,
                               QObject* parent = nullptr);

    DeviceOrientationManager* deviceOrientationManager() const { return m_deviceOrientationManager; }

signals:
    // Emitted after the action, with the same value.
    void orientationChanged(int orientation);

private:
    QPointer<DeviceOrientationManager> m_deviceOrientationManager;
    Action m_action;
};

}  // namespace lumo
