#include "effects/GlowPathItem.h"

#include "effects/PathTrim.h"

#include <QPainter>
#include <QPen>

namespace lumo {

GlowPathItem::GlowPathItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void GlowPathItem::setShape(GlowShape* shape) {
    if (shape == m_shape)
        return;
    disconnect(m_shapeConnection);
    m_shape = shape;
    if (shape)
        m_shapeConnection = connect(shape, &GlowShape::changed, this, [this] { update(); });
    emit shapeChanged();
    update();
}

void GlowPathItem::setProgress(double progress) {
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
    update();
}

void GlowPathItem::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void GlowPathItem::setLineWidth(double width) {
    if (width == m_lineWidth)
        return;
    m_lineWidth = width;
    emit lineWidthChanged();
    update();
}

void GlowPathItem::setInset(double inset) {
    if (inset == m_inset)
        return;
    m_inset = inset;
    emit insetChanged();
    update();
}

QPainterPath GlowPathItem::strokedPath(const GlowShape& shape, const QRectF& rect, double progress) {
    return PathTrim::trimmed(shape.path(rect), 0, progress);
}

void GlowPathItem::paint(QPainter* painter) {
    if (!m_shape || m_lineWidth <= 0)
        return;
    const QRectF rect = boundingRect().adjusted(m_inset, m_inset, -m_inset, -m_inset);
    const QPainterPath path = strokedPath(*m_shape, rect, m_progress);
    if (path.isEmpty())
        return;
    QPen pen(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->strokePath(path, pen);
}

}  // namespace lumo
