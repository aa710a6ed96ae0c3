/*
 * Works out the lines for the item's current size and strokes them twice, a wide grey pass first
 * and a thin white one over it. Both passes share one array from lines(), in which null lines mean
 * there is nothing to draw.
 */
#include "overlays/GridOverlay.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace lumo {

GridOverlay::GridOverlay(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

std::array<QLineF, 4> GridOverlay::lines(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    // NaN fails every comparison, so the `<= 0` tests alone would let it through.
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return {};
    const double row = h / 3;
    const double column = w / 3;
    // An area of 300 by 150 gets rows at y = 50 and 100 and columns at x = 100 and 200.
    return {QLineF(0, row, w, row), QLineF(0, row + row, w, row + row), QLineF(column, 0, column, h),
            QLineF(column + column, 0, column + column, h)};
}

void GridOverlay::paint(QPainter* painter) {
    const auto all = lines(size());
    painter->setRenderHint(QPainter::Antialiasing);
    // A soft grey halo keeps the lines visible over bright scenes.
    QPen halo(QColor(128, 128, 128, 90), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    painter->setPen(halo);
    for (const QLineF& line : all) {
        // With round caps, a zero-length line could still leave a dot in the corner.
        if (!line.isNull())
            painter->drawLine(line);
    }
    QPen pen(QColor(255, 255, 255, static_cast<int>(0.9 * 255)), 0.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter->setPen(pen);
    for (const QLineF& line : all) {
        if (!line.isNull())
            painter->drawLine(line);
    }
}

}  // namespace lumo
