/*
 * Maps an orientation to a fixed turn; portrait and every other orientation not named below give
 * 0.
 */
#include "shared/ControlAngle.h"

namespace lumo {

double ControlAngle::degrees(DeviceOrientation orientation) {
    switch (orientation) {
    case DeviceOrientation::portraitUpsideDown:
        return 180;
    case DeviceOrientation::landscapeLeft:
        return -90;
    case DeviceOrientation::landscapeRight:
        return 90;
    default:
        return 0;
    }
}

}  // namespace lumo
