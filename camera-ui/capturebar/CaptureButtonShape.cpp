/*
 * Works out how much of the record ring is drawn and its dash patterns.
 */
#include "capturebar/CaptureButtonShape.h"

#include <numbers>

namespace lumo {

double CaptureButtonShape::ringTrim(CameraMode mode, int timeLapseDuration) {
    if (mode != CameraMode::timelapse)
        return 1;
    // Keeps the remainder positive for negative counters: 2500 gives 0.5, and -250 gives 750, so
    // 0.75.
    const int remainder = ((timeLapseDuration % 1000) + 1000) % 1000;
    return remainder / 1000.0;
}

QList<double> CaptureButtonShape::ringDashPoints(CameraMode mode) {
    if (mode != CameraMode::timelapse)
        return {1, 0};
    // A period of 1.2π on the 72π circumference makes 60 ticks.
    return {1, 1.2 * std::numbers::pi - 1};
}

QList<double> CaptureButtonShape::dialDashPoints() { return {1, 6 * std::numbers::pi - 1}; }

QList<double> CaptureButtonShape::inLineWidths(const QList<double>& points, double lineWidth) {
    QList<double> result;
    result.reserve(points.size());
    for (double length : points)
        result.append(lineWidth > 0 ? length / lineWidth : length);
    return result;
}

}  // namespace lumo
