#pragma once

#include <QBrush>
#include <QColor>
#include <QGradientStops>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Fills the item with a linear gradient from `startPoint` to `endPoint`, both
// unit points (0 to 1 across the item). The colours are evenly spaced unless
// `positions` gives one position per colour. One colour fills the item plainly;
// no colour draws nothing.
class GradientFill : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY gradientChanged)
    Q_PROPERTY(QList<qreal> positions READ positions WRITE setPositions NOTIFY gradientChanged)
    Q_PROPERTY(QPointF startPoint READ startPoint WRITE setStartPoint NOTIFY gradientChanged)
    Q_PROPERTY(QPointF endPoint READ endPoint WRITE setEndPoint NOTIFY gradientChanged)
public:
    explicit GradientFill(QQuickItem* parent = nullptr);

    QVariantList colors() const { return m_colors; }
    void setColors(const QVariantList& colors);
    QList<qreal> positions() const { return m_positions; }
    void setPositions(const QList<qreal>& positions);
    QPointF startPoint() const { return m_startPoint; }
    void setStartPoint(QPointF point);
    QPointF endPoint() const { return m_endPoint; }
    void setEndPoint(QPointF point);

    // The stops for these colours: evenly spaced from 0 to 1, or at
    // `positions` when it has one entry per colour.
    static QGradientStops stops(const QList<QColor>& colors, const QList<qreal>& positions);

    // The fill over `area`: the gradient with its unit points mapped onto
    // the area, the plain colour when there is one, no brush without colours.
    // Other items (a glowing path's strokes) fill with it too.
    QBrush brush(const QRectF& area) const;

    void paint(QPainter* painter) override;

signals:
    void gradientChanged();

private:
    QList<QColor> colorList() const;

    QVariantList m_colors;
    QList<qreal> m_positions;
    QPointF m_startPoint{0.0, 0.5};
    QPointF m_endPoint{1.0, 0.5};
};

}  // namespace lumo
