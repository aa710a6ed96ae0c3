/*
 * Passes each change of the manager's orientation to the stored action, then to the signal as an
 * int; the connection has this object as its context and ends with it.
 */
#include "orientation/OrientationChangedModifier.h"

#include "orientation/DeviceOrientationManager.h"

namespace lumo {

OrientationChangedModifier::OrientationChangedModifier(DeviceOrientationManager& deviceOrientationManager,
                                                       Action action, QObject* parent)
    : QObject(parent), m_deviceOrientationManager(&deviceOrientationManager), m_action(std::move(action)) {
    connect(&deviceOrientationManager, &DeviceOrientationManager::currentOrientationChanged, this,
            [this](DeviceOrientation orientation) {
                // An empty action is allowed; the signal is still emitted.
                if (m_action)
                    m_action(orientation);
                emit orientationChanged(static_cast<int>(orientation));
            });
}

}  // namespace lumo
