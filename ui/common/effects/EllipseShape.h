#pragma once

#include "effects/GlowShape.h"

namespace lumo {

// The ellipse inscribed in the drawing rectangle.
class EllipseShape : public GlowShape {
    Q_OBJECT
    QML_ELEMENT
public:
    using GlowShape::GlowShape;

    QPainterPath path(const QRectF& rect) const override;
};

}  // namespace lumo
