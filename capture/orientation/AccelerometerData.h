#pragma once

namespace lumo {

// One accelerometer sample in units of standard gravity, in the device's
// frame: x to the right and y to the top of the screen in portrait, z out of
// the screen. A device at rest reads the reaction to gravity negated, so an
// upright portrait device reads y ≈ −1 and one lying face up z ≈ −1.
struct AccelerometerData {
    double x = 0;
    double y = 0;
    double z = 0;
};

}  // namespace lumo
