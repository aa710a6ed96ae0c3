#pragma once

#include "metrics/DeviceKind.h"
#include "metrics/DeviceOrientation.h"

#include <QPointF>

namespace lumo {

// How far the banner picture moves for two attitude angles (radians). The
// picture is kOverflow points wider than its place; at rest it sits kRestX
// to the left, so the overflow is shared on both sides. Each offset is the
// angle times kGain, the horizontal one shifted by kRestX first, then both
// limited to ±kLimit. A tablet held in landscape swaps the axes.
class ParallaxOffset {
public:
    ParallaxOffset() = delete;

    static constexpr double kOverflow = 100;
    static constexpr double kGain = 80;
    static constexpr double kRestX = -50;
    static constexpr double kLimit = 50;

    // A tablet turned to either landscape side; every other orientation (face
    // up or down included) and every phone keep the portrait mapping.
    static bool isLandscapePad(Devicetype type, DeviceOrientation orientation);
    // An angle that is not a number counts as at rest.
    static QPointF offset(double pitch, double roll, bool landscapePad);
};

}  // namespace lumo
