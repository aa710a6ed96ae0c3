/*
 * Paints an item with a brush built afresh from the current properties on each paint. The setters
 * store a value, schedule a repaint and emit the one signal the four properties share. brush()
 * filters the colours, lets stops() place them and maps the unit points onto the area; it does not
 * depend on the item's own size.
 */
#include "theme/GradientFill.h"

#include <QLinearGradient>
#include <QPainter>

namespace lumo {

GradientFill::GradientFill(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void GradientFill::setColors(const QVariantList& colors) {
    m_colors = colors;
    update();
    emit gradientChanged();
}

void GradientFill::setPositions(const QList<qreal>& positions) {
    m_positions = positions;
    update();
    emit gradientChanged();
}

void GradientFill::setStartPoint(QPointF point) {
    if (point == m_startPoint)
        return;
    m_startPoint = point;
    update();
    emit gradientChanged();
}

void GradientFill::setEndPoint(QPointF point) {
    if (point == m_endPoint)
        return;
    m_endPoint = point;
    update();
    emit gradientChanged();
}

// Entries that do not convert to a valid colour are dropped, so the result can be shorter than
// `colors`.
QList<QColor> GradientFill::colorList() const {
    QList<QColor> colors;
    for (const QVariant& value : m_colors) {
        const QColor color = value.value<QColor>();
        if (color.isValid())
            colors.append(color);
    }
    return colors;
}

QGradientStops GradientFill::stops(const QList<QColor>& colors, const QList<qreal>& positions) {
    QGradientStops stops;
    // Compares with the filtered colours: three positions for three entries, one of them invalid,
    // fall back to even spacing. Three colours then sit at 0, 0.5 and 1.
    const bool placed = positions.size() == colors.size();
    for (qsizetype i = 0; i < colors.size(); ++i) {
        qreal position = 0.0;
        // A lone colour stays at 0, which avoids dividing by zero.
        if (placed)
            position = positions[i];
        else if (colors.size() > 1)
            position = static_cast<qreal>(i) / static_cast<qreal>(colors.size() - 1);
        stops.append({position, colors[i]});
    }
    return stops;
}

QBrush GradientFill::brush(const QRectF& area) const {
    const QList<QColor> colors = colorList();
    if (colors.isEmpty())
        return Qt::NoBrush;
    if (colors.size() == 1)
        return colors.first();
    // For an area starting at x 100 and 200 wide, a unit x of 0.25 lands at 150.
    QLinearGradient gradient(area.x() + m_startPoint.x() * area.width(), area.y() + m_startPoint.y() * area.height(),
                             area.x() + m_endPoint.x() * area.width(), area.y() + m_endPoint.y() * area.height());
    gradient.setStops(stops(colors, m_positions));
    return gradient;
}

void GradientFill::paint(QPainter* painter) {
    if (width() <= 0 || height() <= 0)
        return;
    const QRectF area(0, 0, width(), height());
    const QBrush fill = brush(area);
    if (fill.style() != Qt::NoBrush)
        painter->fillRect(area, fill);
}

}  // namespace lumo
