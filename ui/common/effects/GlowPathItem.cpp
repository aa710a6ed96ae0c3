/*
 * Paints one trimmed stroke of a shape into a Quick item. The setters ignore an unchanged value;
 * otherwise they store it, emit their signal and call update(), so drawing happens later in
 * paint(). There the inset rectangle goes to the shape for its path and to brushFor() for the
 * pen's brush. The shape and a gradient fill can also change by themselves, so their change
 * signals are connected to update() as well.
 */
#include "effects/GlowPathItem.h"

#include "theme/GradientFill.h"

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
    // Drops the link to the previous shape; otherwise its later changes would still repaint this
    // item.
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

void GlowPathItem::setFill(const QVariant& fill) {
    if (fill == m_fill)
        return;
    disconnect(m_fillConnection);
    m_fill = fill;
    // A gradient edited in place redraws the stroke.
    if (auto* gradient = qobject_cast<GradientFill*>(fill.value<QObject*>()))
        m_fillConnection = connect(gradient, &GradientFill::gradientChanged, this, [this] { update(); });
    emit fillChanged();
    update();
}

QBrush GlowPathItem::brushFor(const QVariant& fill, const QColor& fallback, const QRectF& rect) {
    // The gradient is tried first, then a colour. Text that names no colour converts to an invalid
    // QColor and so ends at the fallback.
    if (auto* gradient = qobject_cast<GradientFill*>(fill.value<QObject*>()))
        return gradient->brush(rect);
    if (fill.isValid() && !fill.isNull() && fill.canConvert<QColor>()) {
        const QColor color = fill.value<QColor>();
        if (color.isValid())
            return color;
    }
    return fallback;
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
    // The stroke is centred on the path, so half its width lies outside: with a line width of 4,
    // straight edges need an inset of 2 to stay within the item.
    const QRectF rect = boundingRect().adjusted(m_inset, m_inset, -m_inset, -m_inset);
    const QPainterPath path = strokedPath(*m_shape, rect, m_progress);
    if (path.isEmpty())
        return;
    // The brush is made for the whole rectangle, not the trimmed path, so a gradient stays in
    // place while progress grows.
    const QBrush brush = brushFor(m_fill, m_color, rect);
    if (brush.style() == Qt::NoBrush)
        return;
    QPen pen(brush, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->strokePath(path, pen);
}

}  // namespace lumo
