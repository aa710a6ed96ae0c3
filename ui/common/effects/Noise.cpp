/*
 * Turns a noise description into grains and the grains into one fillable path. grainCount() checks
 * the numbers and sets how many grains there are, generatePoints() asks the random source for a
 * corner for each, and pathFor() joins their shapes. Positions are the only random part; colour,
 * shape and size are copied unchanged into every grain.
 */
#include "effects/Noise.h"

#include <QRandomGenerator>

#include <cmath>

namespace lumo {

QColor Noise::defaultColor() {
    static const QColor color = QColor::fromRgbF(1, 1, 1, 0.06f);
    return color;
}

NoiseRandomSource Noise::systemRandomSource() {
    return [](double low, double high) {
        // 53 random bits over 2^53 - 1 steps reach both ends of the interval.
        constexpr double kSteps = double((std::uint64_t(1) << 53) - 1);
        const double unit = double(QRandomGenerator::global()->generate64() >> 11) / kSteps;
        return low + (high - low) * unit;
    };
}

std::optional<std::size_t> Noise::grainCount(double width, double height) const {
    // Finiteness is tested first because comparisons with NaN are false, so NaN would slip through
    // the range checks that follow.
    if (!std::isfinite(width) || !std::isfinite(height) || !std::isfinite(size) || !std::isfinite(density))
        return std::nullopt;
    if (size <= 0 || density < 0)
        return std::nullopt;
    // Below two grains across there is no valid range for the corners.
    if (width < 2 * size || height < 2 * size)
        return std::nullopt;
    // With the defaults, a 100 x 50 area gives trunc(5000 / 0.6) = 8333, then trunc(83.33) = 83,
    // so 84 grains.
    const double area = std::trunc(width * height / size);
    const double count = std::trunc(density * area);
    // The cap is applied before the cast, since converting a double too large for size_t is
    // undefined.
    if (!std::isfinite(count) || count >= double(kMaximumGrainCount))
        return kMaximumGrainCount;
    return static_cast<std::size_t>(count) + 1;
}

std::vector<NoisePoint> Noise::generatePoints(double width, double height, const NoiseRandomSource& random) const {
    std::vector<NoisePoint> points;
    const std::optional<std::size_t> count = grainCount(width, height);
    if (!count || !random)
        return points;
    points.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        // x is drawn before y for each grain, so a repeatable source must keep to that order.
        // Stopping at width - size keeps the grain's far edge inside the area.
        const double x = random(size, width - size);
        const double y = random(size, height - size);
        points.push_back(NoisePoint{color, shape, size, QPointF(x, y), QRectF(x, y, size, size)});
    }
    return points;
}

std::vector<NoisePoint> Noise::generatePoints(double width, double height) const {
    return generatePoints(width, height, systemRandomSource());
}

QPainterPath Noise::pathFor(const std::vector<NoisePoint>& points) {
    QPainterPath path;
    // Under the default odd-even rule, overlapping grains would cut holes in each other; winding
    // fill keeps the overlap of same-shaped grains solid.
    path.setFillRule(Qt::WindingFill);
    for (const NoisePoint& point : points) {
        const QRectF& rect = point.rect;
        switch (point.shape) {
        case NoiseShape::circle:
            path.addEllipse(rect);
            break;
        case NoiseShape::triangle:
            path.moveTo(rect.center().x(), rect.top());
            path.lineTo(rect.left(), rect.bottom());
            path.lineTo(rect.right(), rect.bottom());
            path.closeSubpath();
            break;
        case NoiseShape::square:
        case NoiseShape::Unset:
            path.addRect(rect);
            break;
        }
    }
    return path;
}

}  // namespace lumo
