/*
 * Draws a noise layer from settings held in one Noise value. The property setters change single
 * fields of it, emit the shared noiseChanged signal and request a repaint. paint() hands the
 * settings and the random source to paintNoise(), which generates new grains each time, then
 * records how many were drawn and emits drawn().
 */
#include "effects/NoiseView.h"

#include <QPainter>

#include <array>

namespace lumo {
namespace {

constexpr std::array<std::pair<NoiseShape, const char*>, 3> kShapeNames{{
    {NoiseShape::circle, "circle"},
    {NoiseShape::square, "square"},
    {NoiseShape::triangle, "triangle"},
}};

}  // namespace

NoiseView::NoiseView(QQuickItem* parent) : QQuickPaintedItem(parent), m_random(Noise::systemRandomSource()) {
    setOpaquePainting(false);
    setAntialiasing(true);
}

// Unlike the single-property setters, this one does not compare, so it notifies and repaints even
// for an equal noise.
void NoiseView::setNoise(const Noise& noise) {
    m_noise = noise;
    emit noiseChanged();
    update();
}

void NoiseView::setRandomSource(NoiseRandomSource random) {
    // An empty function is accepted: generatePoints() then returns no grains and nothing is drawn.
    m_random = std::move(random);
    update();
}

void NoiseView::setDensity(double density) {
    if (density == m_noise.density)
        return;
    m_noise.density = density;
    emit noiseChanged();
    update();
}

void NoiseView::setGrainSize(double size) {
    if (size == m_noise.size)
        return;
    m_noise.size = size;
    emit noiseChanged();
    update();
}

void NoiseView::setColor(const QColor& color) {
    if (color == m_noise.color)
        return;
    m_noise.color = color;
    emit noiseChanged();
    update();
}

QString NoiseView::shapeName() const {
    for (const auto& [shape, name] : kShapeNames) {
        if (shape == m_noise.shape)
            return QString::fromLatin1(name);
    }
    // NoiseShape::Unset is not in the table, so it reads as an empty string although its grains
    // are drawn as squares.
    return {};
}

void NoiseView::setShapeName(const QString& name) {
    // A name outside the table matches nothing and leaves the shape as it was.
    for (const auto& [shape, shapeName] : kShapeNames) {
        if (name == QLatin1String(shapeName) && shape != m_noise.shape) {
            m_noise.shape = shape;
            emit noiseChanged();
            update();
        }
    }
}

std::size_t NoiseView::paintNoise(QPainter& painter, const Noise& noise, double width, double height,
                                  const NoiseRandomSource& random) {
    if (width <= 0)
        return 0;
    const std::vector<NoisePoint> points = noise.generatePoints(width, height, random);
    if (points.empty())
        return 0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setCompositionMode(QPainter::CompositionMode_Screen);
    // The grains share one colour, so the first one's serves for all. Filling them as a single
    // path also keeps overlaps from being screened twice.
    painter.fillPath(Noise::pathFor(points), points.front().color);
    painter.restore();
    return points.size();
}

void NoiseView::paint(QPainter* painter) {
    m_drawnGrainCount = static_cast<int>(paintNoise(*painter, m_noise, width(), height(), m_random));
    emit drawn();
}

}  // namespace lumo
