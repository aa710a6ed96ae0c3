#pragma once

#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Keeps its content at one aspect ratio: while `enableAutoScale` holds, every
// child is given the largest rectangle of width / height = `smartRatio` that
// fits inside the modifier, centred (aspect fit); otherwise the children are
// left as they are and `smartRatio` is not used.
//
// QML: `AutoScaleModifier { anchors.fill: parent; enableAutoScale: true;
//       smartRatio: 16 / 9; Image { ... } }` (the view's autoScale(_:smartRatio:)).
class AutoScaleModifier : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enableAutoScale READ enableAutoScale WRITE setEnableAutoScale NOTIFY enableAutoScaleChanged)
    Q_PROPERTY(double smartRatio READ smartRatio WRITE setSmartRatio NOTIFY smartRatioChanged)
public:
    explicit AutoScaleModifier(QQuickItem* parent = nullptr);

    bool enableAutoScale() const { return m_enableAutoScale; }
    void setEnableAutoScale(bool enable);
    double smartRatio() const { return m_smartRatio; }
    void setSmartRatio(double ratio);

    // The aspect-fit rectangle of `ratio` inside `bounds`, centred; `bounds`
    // itself for a ratio that is not a positive finite number.
    static QRectF aspectFitRect(const QRectF& bounds, double ratio);

signals:
    void enableAutoScaleChanged();
    void smartRatioChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;

private:
    bool m_enableAutoScale = false;
    double m_smartRatio = 1.0;
};

}  // namespace lumo
