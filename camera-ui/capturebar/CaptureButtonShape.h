#pragma once

#include "state/CameraMode.h"

#include <QList>

namespace lumo {

// The numbers of the shutter and record buttons: a 72-point frame, an inner
// shape that is a disc when idle and a small rounded square when active,
// and the ring (a dial of ticks in time-lapse that fills with the counter).
// Dash patterns are given in points and, for a Qt Quick Shape, in units of
// the line width.
class CaptureButtonShape {
public:
    CaptureButtonShape() = delete;

    static constexpr double kFrame = 72;
    // The rings are stroked on the frame's circle: their lines reach half a
    // width past the frame.
    static constexpr double kRingRadius = kFrame / 2;
    static constexpr double kIdleSide = 64;
    static constexpr double kIdleRadius = 32;
    static constexpr double kActiveSide = 25;
    static constexpr double kActiveRadius = 5;
    static constexpr double kShutterRingWidth = 4;
    static constexpr double kRecordRingWidth = 3;
    static constexpr double kDialWidth = 5;

    static double innerSide(bool active) { return active ? kActiveSide : kIdleSide; }
    static double innerRadius(bool active) { return active ? kActiveRadius : kIdleRadius; }

    // The part of the record ring drawn, 0 to 1, clockwise from three o'clock.
    static double ringTrim(CameraMode mode, int timeLapseDuration);
    // The ring's dash in points: [1, 1.2π − 1] in time-lapse, [1, 0] otherwise.
    static QList<double> ringDashPoints(CameraMode mode);
    // The dial's dash in points: [1, 6π − 1] (12 ticks on the 72-point circle).
    static QList<double> dialDashPoints();
    // A dash in points expressed in line widths.
    static QList<double> inLineWidths(const QList<double>& points, double lineWidth);
};

}  // namespace lumo
