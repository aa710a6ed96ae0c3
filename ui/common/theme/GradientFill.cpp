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
    const bool placed = positions.size() == colors.size();
    for (qsizetype i = 0; i < colors.size(); ++i) {
        qreal position = 0.0;
        if (placed)
            position = positions[i];
        else if (colors.size() > 1)
            position = static_cast<qreal>(i) / static_cast<qreal>(colors.size() - 1);
        stops.append({position, colors[i]});
    }
    return stops;
}

void GradientFill::paint(QPainter* painter) {
    const QList<QColor> colors = colorList();
    if (colors.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const QRectF area(0, 0, width(), height());
    if (colors.size() == 1) {
        painter->fillRect(area, colors.first());
        return;
    }
    QLinearGradient gradient(m_startPoint.x() * width(), m_startPoint.y() * height(), m_endPoint.x() * width(),
                             m_endPoint.y() * height());
    gradient.setStops(stops(colors, m_positions));
    painter->fillRect(area, gradient);
}

}  // namespace lumo
