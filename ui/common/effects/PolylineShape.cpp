/*
 * Scales stored unit points into the rectangle on each path() call, so resizing needs no change to
 * the points. The setters emit changed() only for a real difference.
 */
#include "effects/PolylineShape.h"

namespace lumo {

void PolylineShape::setPoints(const QList<QPointF>& points) {
    if (points == m_points)
        return;
    m_points = points;
    emit changed();
}

void PolylineShape::setClosed(bool closed) {
    if (closed == m_closed)
        return;
    m_closed = closed;
    emit changed();
}

QPainterPath PolylineShape::path(const QRectF& rect) const {
    QPainterPath path;
    for (qsizetype i = 0; i < m_points.size(); ++i) {
        const QPointF point(rect.left() + m_points[i].x() * rect.width(), rect.top() + m_points[i].y() * rect.height());
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    // Two points are left open, as closing them would only retrace the line.
    if (m_closed && m_points.size() > 2)
        path.closeSubpath();
    return path;
}

}  // namespace lumo
