/*
 * Picks a rotation, in radians, for each pose. An inverted camera pair turns every pose with a
 * rotation by a further half turn: portrait goes from π/2 to −π/2, and landscapeRight from 0 to π.
 */
#include "orientation/VideoTransform.h"

#include "compatibility/CameraCompatibility.h"

#include <numbers>

namespace lumo {

AffineTransform videoTransform(DeviceOrientation orientation) {
    const bool inverted = CameraCompatibility::hasInvertedDiagonalPair();
    constexpr double quarterTurn = std::numbers::pi / 2;
    switch (orientation) {
    case DeviceOrientation::portrait: return AffineTransform::makeRotation(inverted ? -quarterTurn : quarterTurn);
    case DeviceOrientation::portraitUpsideDown:
        return AffineTransform::makeRotation(inverted ? quarterTurn : -quarterTurn);
    case DeviceOrientation::landscapeLeft:
        return inverted ? AffineTransform{} : AffineTransform::makeRotation(std::numbers::pi);
    case DeviceOrientation::landscapeRight:
        return inverted ? AffineTransform::makeRotation(std::numbers::pi) : AffineTransform{};
    // Flat and unknown poses are listed instead of using a default, so the compiler can warn when
    // an enumerator is added and not handled.
    case DeviceOrientation::unknown:
    case DeviceOrientation::faceUp:
    case DeviceOrientation::faceDown: break;
    }
    return AffineTransform{};
}

}  // namespace lumo
