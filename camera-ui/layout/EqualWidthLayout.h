#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace lumo {

// Equal slots for a handful of children: every slot is as wide as the widest
// child's implicit width and as tall as the tallest child's implicit height
// (the two may come from different children). The slots follow each other
// along the axis, `spacing[i]` apart between slot i and slot i + 1; the
// proposed size plays no part.
class EqualWidthLayout {
public:
    enum class Axis { horizontal, vertical };

    struct Result {
        QSizeF size;                 // what the stack takes
        QSizeF slot;                 // each child's frame
        std::vector<QPointF> centres;  // slot centres, child order
        std::vector<QRectF> frames;    // slot rectangles, child order
    };

    EqualWidthLayout() = delete;

    // Largest implicit width and, independently, largest implicit height;
    // (0, 0) for no children.
    static QSizeF maxSize(const std::vector<QSizeF>& implicitSizes);
    // One entry per child: `spacing` between neighbours, 0 after the last.
    static std::vector<double> spacingList(size_t count, double spacing);
    // Sizes and places the children inside `bounds` (centred across the axis).
    static Result arrange(Axis axis, const std::vector<QSizeF>& implicitSizes, const std::vector<double>& spacing,
                          const QRectF& bounds);
    // The stack's own size for these children.
    static QSizeF sizeThatFits(Axis axis, const std::vector<QSizeF>& implicitSizes,
                               const std::vector<double>& spacing);
};

}  // namespace lumo
