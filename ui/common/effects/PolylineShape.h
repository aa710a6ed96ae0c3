#pragma once

#include "effects/GlowShape.h"

#include <QList>
#include <QPointF>

namespace lumo {

// Straight segments through points given in unit coordinates of the drawing
// rectangle ((0, 0) top-left, (1, 1) bottom-right), optionally closed.
class PolylineShape : public GlowShape {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QPointF> points READ points WRITE setPoints NOTIFY changed)
    Q_PROPERTY(bool closed READ closed WRITE setClosed NOTIFY changed)
public:
    using GlowShape::GlowShape;

    QList<QPointF> points() const { return m_points; }
    void setPoints(const QList<QPointF>& points);
    bool closed() const { return m_closed; }
    void setClosed(bool closed);
    QPainterPath path(const QRectF& rect) const override;

private:
    QList<QPointF> m_points;
    bool m_closed = false;
};

}  // namespace lumo
