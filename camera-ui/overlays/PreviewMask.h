#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The blackout of the diagonal-pair mode: black everywhere except a rounded
// square window (corner radius 10), turned by `rotateDegree` and as large as
// fits the item at that angle, through which the preview shows. The hint
// above the window is drawn by PreviewMaskOverlay.qml from hintRotation() and
// windowSide.
class PreviewMask : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double rotateDegree READ rotateDegree WRITE setRotateDegree NOTIFY rotateDegreeChanged)
    Q_PROPERTY(double windowSide READ windowSide NOTIFY windowSideChanged)
    Q_PROPERTY(double hintRotation READ hintRotation NOTIFY rotateDegreeChanged)
public:
    explicit PreviewMask(QQuickItem* parent = nullptr);

    double rotateDegree() const { return m_rotateDegree; }
    void setRotateDegree(double degrees);
    double windowSide() const { return windowSide(size(), m_rotateDegree); }
    double hintRotation() const { return hintRotation(m_rotateDegree); }

    // The largest square turned by `degrees` whose bounding box fits the
    // smaller side: min(W, H) / (|cos| + |sin|); 0 for an empty or
    // non-finite size.
    static double windowSide(QSizeF size, double degrees);
    // 90 - degrees past 90 degrees, the angle itself otherwise.
    static double hintRotation(double degrees);
    // The blacked-out area: the whole rectangle minus the turned window
    // (even-odd fill).
    static QPainterPath maskPath(QSizeF size, double degrees);

    void paint(QPainter* painter) override;

signals:
    void rotateDegreeChanged();
    void windowSideChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    double m_rotateDegree = 0;
};

}  // namespace lumo
