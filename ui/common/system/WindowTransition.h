#pragma once

#include "metrics/DeviceOrientation.h"

#include <QMetaType>
#include <QObject>
#include <QSizeF>

namespace lumo {

// The object of the "HookWindowWillTransition" notification: the size the
// root window is changing to and the device orientation that change leads to.
struct WindowTransition {
    Q_GADGET
    Q_PROPERTY(QSizeF size MEMBER size)
    Q_PROPERTY(int orientation READ orientationValue)
public:
    QSizeF size;
    DeviceOrientation orientation = DeviceOrientation::unknown;

    int orientationValue() const { return static_cast<int>(orientation); }
    bool operator==(const WindowTransition&) const = default;
};

}  // namespace lumo

Q_DECLARE_METATYPE(lumo::WindowTransition)
