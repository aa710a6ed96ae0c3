/*
 * Builds a clockwise outline of four edges, joined by quarter arcs when the usable radius is above
 * zero. The direction and starting point matter to a trimmed stroke, which grows along the path in
 * this order.
 */
#include "effects/RoundedRectangleShape.h"

#include <algorithm>

namespace lumo {

void RoundedRectangleShape::setCornerRadius(double radius) {
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    emit changed();
}

QPainterPath RoundedRectangleShape::path(const QRectF& rect) const {
    QPainterPath path;
    // A radius over half the shorter side would make the arcs overlap: 50 in a 200 x 40 rectangle
    // becomes 20, giving semicircular ends.
    const double radius = std::clamp(m_cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (radius <= 0) {
        path.moveTo(rect.topLeft());
        path.lineTo(rect.topRight());
        path.lineTo(rect.bottomRight());
        path.lineTo(rect.bottomLeft());
        path.closeSubpath();
        return path;
    }
    const double d = 2 * radius;
    path.moveTo(rect.left() + radius, rect.top());
    path.lineTo(rect.right() - radius, rect.top());
    // Qt measures angles counter-clockwise from three o'clock, so the sweep of -90 turns
    // clockwise, here from the top to the right.
    path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - radius);
    path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
    path.lineTo(rect.left() + radius, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
    path.lineTo(rect.left(), rect.top() + radius);
    path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
    path.closeSubpath();
    return path;
}

}  // namespace lumo
