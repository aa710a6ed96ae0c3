#pragma once

#include "layout/EqualWidthLayout.h"

#include <QQuickItem>

namespace lumo {

// The Qt Quick side of EqualWidthLayout: the visible children in order, each
// given the slot's width and height (so a child that would grow, such as a
// plate behind a label, stays inside its slot). The implicit size is the
// stack's fitting size. `spacing` stands in for the platform's preferred
// distance between neighbouring controls.
class EqualWidthStack : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(double spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)
public:
    explicit EqualWidthStack(EqualWidthLayout::Axis axis, QQuickItem* parent = nullptr);

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;
    void componentComplete() override;

private:
    QList<QQuickItem*> laidOutChildren() const;
    void watch(QQuickItem* child);

    EqualWidthLayout::Axis m_axis;
    double m_spacing = 8;
};

// A row of equal slots.
class EqualWidthRow : public EqualWidthStack {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit EqualWidthRow(QQuickItem* parent = nullptr) : EqualWidthStack(EqualWidthLayout::Axis::horizontal, parent) {}
};

// A column of equal slots.
class EqualWidthColumn : public EqualWidthStack {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit EqualWidthColumn(QQuickItem* parent = nullptr) : EqualWidthStack(EqualWidthLayout::Axis::vertical, parent) {}
};

}  // namespace lumo
