#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace lumo {

// The devices a view is previewed on, each named by its raw value; a device's
// screen (portrait, in points, with its pixels per point) sizes the preview.
enum class Devices {
    iPhone12mini,
    iPhone14Pro,
    iPadmini,
};

// "iPhone 12 mini", "iPhone 14 Pro", "iPad mini".
QString rawValue(Devices device);
// The device of exactly that raw value (letter case counts); nothing for any
// other text.
std::optional<Devices> devicesFromRawValue(const QString& rawValue);
// Every device, in declaration order.
QList<Devices> allDevices();

// The device's screen in portrait, in points: 375 x 812, 393 x 852, 744 x 1133.
QSizeF screenSize(Devices device);
// Pixels per point: 3, 3, 2.
double screenScale(Devices device);

}  // namespace lumo
