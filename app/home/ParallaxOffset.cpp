/*
 * Maps two angles to a picture offset without keeping any state.
 */
#include "home/ParallaxOffset.h"

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

double limited(double value) { return std::clamp(value, -ParallaxOffset::kLimit, ParallaxOffset::kLimit); }

double finiteOrZero(double angle) { return std::isfinite(angle) ? angle : 0.0; }

}  // namespace

bool ParallaxOffset::isLandscapePad(Devicetype type, DeviceOrientation orientation) {
    return type == Devicetype::ipad &&
           (orientation == DeviceOrientation::landscapeLeft || orientation == DeviceOrientation::landscapeRight);
}

QPointF ParallaxOffset::offset(double pitch, double roll, bool landscapePad) {
    // Replaced before the limit is applied, because std::clamp passes a NaN through unchanged.
    pitch = finiteOrZero(pitch);
    roll = finiteOrZero(roll);
    if (landscapePad)
        return {limited(pitch * kGain + kRestX), limited(roll * -kGain)};
    // A roll of 0.5 gives 0.5 * 80 - 50 = -10; a roll of 1.5 gives 70, limited to 50.
    return {limited(roll * kGain + kRestX), limited(pitch * kGain)};
}

}  // namespace lumo
