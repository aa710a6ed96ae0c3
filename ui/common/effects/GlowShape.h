#pragma once

#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// A shape a glowing path can stroke: a path for the rectangle it is drawn in.
// Concrete shapes: RoundedRectangleShape, EllipseShape, PolylineShape,
// TextOutlineShape.
class GlowShape : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("GlowShape is abstract; use one of its shapes")
public:
    using QObject::QObject;

    virtual QPainterPath path(const QRectF& rect) const = 0;

signals:
    // The shape's path may be different now.
    void changed();
};

}  // namespace lumo
