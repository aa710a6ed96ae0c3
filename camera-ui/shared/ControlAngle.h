#pragma once

#include "metrics/DeviceOrientation.h"

namespace lumo {

// How far a camera control turns, in degrees, so that it reads upright in the
// hand: upside down 180, landscape left -90, landscape right +90, anything
// else 0. Tablets keep their controls still.
class ControlAngle {
public:
    ControlAngle() = delete;

    static double degrees(DeviceOrientation orientation);
    // degrees(orientation) on a phone, 0 when `pad`.
    static double degrees(DeviceOrientation orientation, bool pad) { return pad ? 0 : degrees(orientation); }
};

}  // namespace lumo
