#pragma once

#include "metrics/DeviceOrientation.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QScreen;

namespace lumo {

// Reports device rotations to a view: on every "DeviceOrientationDidChange"
// notification of the default notification centre (from any sender) and on
// every orientation change of the primary screen, it calls the action, and
// emits rotated(), with the device's orientation at that moment.
//
// QML: `DeviceRotationViewModifier { onRotated: (orientation) => ... }`.
class DeviceRotationViewModifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using Action = std::function<void(DeviceOrientation)>;
    using OrientationProvider = std::function<DeviceOrientation()>;

    explicit DeviceRotationViewModifier(QObject* parent = nullptr);
    explicit DeviceRotationViewModifier(Action action, QObject* parent = nullptr);

    void setAction(Action action) { m_action = std::move(action); }

    // The device's orientation as the platform reports it: the provider's
    // when one is installed (the motion-sensor code installs one), otherwise
    // the primary screen's; unknown without a screen.
    static DeviceOrientation currentOrientation();
    static void setOrientationProvider(OrientationProvider provider);
    static DeviceOrientation orientationOf(Qt::ScreenOrientation orientation);

signals:
    void rotated(int orientation);

private:
    void deviceRotated();

    Action m_action;
};

}  // namespace lumo
