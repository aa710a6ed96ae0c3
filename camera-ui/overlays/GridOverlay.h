#pragma once

#include <QLineF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace lumo {

// The rule-of-thirds grid: two horizontal and two vertical hairlines (0.5
// wide, round caps, white at 0.9) dividing the item into nine equal cells.
class GridOverlay : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit GridOverlay(QQuickItem* parent = nullptr);

    // The four lines for an area, in stroke order (horizontal, then
    // vertical); all empty for an empty or non-finite size.
    static std::array<QLineF, 4> lines(QSizeF size);

    void paint(QPainter* painter) override;
};

}  // namespace lumo
