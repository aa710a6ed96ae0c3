/*
 * Answers what is asked about the preview devices from one table, kDevices, which is read by the
 * lookups in both directions and by the list of devices. A new device needs its enumerator and a
 * row here.
 */
#include "preview/Devices.h"

namespace lumo {
namespace {

struct DeviceRow {
    Devices device;
    const char* rawValue;
    QSizeF screen;
    double scale;
};

// allDevices() gives the rows in this order, so it has to match the order of the enumerators.
constexpr DeviceRow kDevices[] = {
    {Devices::iPhone12mini, "iPhone 12 mini", QSizeF(375, 812), 3},
    {Devices::iPhone14Pro, "iPhone 14 Pro", QSizeF(393, 852), 3},
    {Devices::iPadmini, "iPad mini", QSizeF(744, 1133), 2},
};

const DeviceRow& row(Devices device) {
    for (const DeviceRow& candidate : kDevices) {
        if (candidate.device == device) {
            return candidate;
        }
    }
    // Gives a value without a row the first one, iPhone 12 mini, so that the reference is valid
    // for any argument.
    return kDevices[0];
}

}  // namespace

QString rawValue(Devices device) {
    return QString::fromLatin1(row(device).rawValue);
}

std::optional<Devices> devicesFromRawValue(const QString& rawValue) {
    for (const DeviceRow& candidate : kDevices) {
        if (rawValue == QLatin1String(candidate.rawValue)) {
            return candidate.device;
        }
    }
    return std::nullopt;
}

QList<Devices> allDevices() {
    QList<Devices> devices;
    for (const DeviceRow& candidate : kDevices) {
        devices.append(candidate.device);
    }
    return devices;
}

QSizeF screenSize(Devices device) {
    return row(device).screen;
}

double screenScale(Devices device) {
    return row(device).scale;
}

}  // namespace lumo
