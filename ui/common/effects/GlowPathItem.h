#pragma once

#include "effects/GlowShape.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// One stroke of a glowing path: the shape trimmed from 0 to `progress` of its
// length (PathTrim), stroked `lineWidth` wide with round caps, mitred joins
// (limit 10) in `color`. The shape is laid out in the item's rectangle inset
// by `inset` on every side, so the stroke (and a blur around it) has room.
class GlowPathItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::GlowShape* shape READ shape WRITE setShape NOTIFY shapeChanged)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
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
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    double inset() const { return m_inset; }
    void setInset(double inset);

    // The trimmed shape as drawn in a rectangle.
    static QPainterPath strokedPath(const GlowShape& shape, const QRectF& rect, double progress);
    void paint(QPainter* painter) override;

signals:
    void shapeChanged();
    void progressChanged();
    void colorChanged();
    void lineWidthChanged();
    void insetChanged();

private:
    QPointer<GlowShape> m_shape;
    QMetaObject::Connection m_shapeConnection;
    double m_progress = 1;
    QColor m_color = Qt::white;
    double m_lineWidth = 4;
    double m_inset = 0;
};

}  // namespace lumo
