#pragma once

#include "effects/GlowShape.h"

#include <QBrush>
#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// One stroke of a glowing path: the shape trimmed from 0 to `progress` of its
// length (PathTrim), stroked `lineWidth` wide with round caps, mitred joins
// (limit 10), filled with `fill`: a colour, or a GradientFill whose gradient
// spans the shape's rectangle; without a fill, in `color`. The shape is laid
// out in the item's rectangle inset by `inset` on every side, so the stroke
// (and a blur around it) has room.
class GlowPathItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::GlowShape* shape READ shape WRITE setShape NOTIFY shapeChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QVariant fill READ fill WRITE setFill NOTIFY fillChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY lineWidthChanged)
    Q_PROPERTY(double inset READ inset WRITE setInset NOTIFY insetChanged)
public:
    explicit GlowPathItem(QQuickItem* parent = nullptr);

    GlowShape* shape() const { return m_shape; }
    void setShape(GlowShape* shape);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QVariant fill() const { return m_fill; }
    void setFill(const QVariant& fill);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    double inset() const { return m_inset; }
    void setInset(double inset);

    // The trimmed shape as drawn in a rectangle.
    static QPainterPath strokedPath(const GlowShape& shape, const QRectF& rect, double progress);
    // The brush a fill gives over the shape's rectangle: a GradientFill's
    // gradient, a colour (or colour text), else `fallback`.
    static QBrush brushFor(const QVariant& fill, const QColor& fallback, const QRectF& rect);
    void paint(QPainter* painter) override;

signals:
    void shapeChanged();
    void progressChanged();
    void colorChanged();
    void fillChanged();
    void lineWidthChanged();
    void insetChanged();

private:
    QPointer<GlowShape> m_shape;
    QMetaObject::Connection m_shapeConnection;
    double m_progress = 1;
    QColor m_color = Qt::white;
    QVariant m_fill;
    QMetaObject::Connection m_fillConnection;
    double m_lineWidth = 4;
    double m_inset = 0;
};

}  // namespace lumo
