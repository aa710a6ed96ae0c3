/*
 * Looks up a stereo disparity value by device model and computes the square left of a turned
 * frame; the two functions are independent.
 */
#include "recording/DeviceDisparity.h"

#include "device/Device.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumo {

int deviceDisparityAdjustment() {
    static const QStringList k124 = {
        "iPhone11,2", "iPhone11,4", "iPhone11,6", "iPad8,9",   "iPad8,10",  "iPad8,11", "iPad8,12",
        "iPad13,4",   "iPad13,5",   "iPad13,6",   "iPad13,7",  "iPad13,8",  "iPad13,9", "iPad13,10",
        "iPad13,11",  "iPad14,3",   "iPad14,4",   "iPad14,5",  "iPad14,6",
    };
    static const QStringList k144 = {"iPhone12,1", "iPhone13,1", "iPhone13,2"};
    // Only identifiers of the model table count; an unknown one gets the default.
    if (!Device::deviceModel())
        return 200;
    const QString identifier = Device::machineIdentifier();
    if (k124.contains(identifier))
        return 124;
    if (k144.contains(identifier))
        return 144;
    return 200;
}

Size diagonalCropSize(double angleDegrees, double height, double width) {
    if (angleDegrees == 0)
        return Size{width, height};
    // For a 4000 x 3000 frame, 45 degrees gives a = 0, f = 1 and a side of about 2121; 90 degrees
    // takes the sine branch and gives 3000. Angle 0 would also give a 3000 square here, so it
    // returns earlier.
    const double a = (angleDegrees - 45) * std::numbers::pi / 180;
    const double f = std::tan(a) <= height / width ? std::cos(a) : std::sin(a);
    const double side = std::min(height, width) / f / 1.4142135623730951;
    return Size{side, side};
}

}  // namespace lumo
