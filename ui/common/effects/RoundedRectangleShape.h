#pragma once

#include "effects/GlowShape.h"

namespace lumo {

// A rectangle filling the drawing rectangle, with rounded corners; its path
// starts at the top-left corner (after the corner's arc) and runs clockwise.
class RoundedRectangleShape : public GlowShape {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
public:
    using GlowShape::GlowShape;

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    QPainterPath path(const QRectF& rect) const override;

private:
    double m_cornerRadius = 0;
};

}  // namespace lumo
