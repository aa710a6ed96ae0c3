/*
 * Adds one closed ellipse touching the rectangle's four sides, recomputed on every call.
 */
#include "effects/EllipseShape.h"

namespace lumo {

QPainterPath EllipseShape::path(const QRectF& rect) const {
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

}  // namespace lumo
