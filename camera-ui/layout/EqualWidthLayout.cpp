/*
 * Plain geometry for a stack of equal slots: the functions keep no state and work from their
 * arguments alone. A caller turns one gap into a per-child list with spacingList(), then passes
 * the same sizes and list to sizeThatFits() and arrange(), which both take the slot from
 * maxSize(). arrange() steps along the axis from one slot centre to the next and derives each
 * frame from its centre.
 */
#include "layout/EqualWidthLayout.h"

#include <algorithm>

namespace lumo {

QSizeF EqualWidthLayout::maxSize(const std::vector<QSizeF>& implicitSizes) {
    QSizeF result(0, 0);
    for (const QSizeF& size : implicitSizes) {
        result.setWidth(std::max(result.width(), size.width()));
        result.setHeight(std::max(result.height(), size.height()));
    }
    return result;
}

std::vector<double> EqualWidthLayout::spacingList(size_t count, double spacing) {
    std::vector<double> list(count, spacing);
    // back() on an empty vector is undefined, hence the check. Three children with a gap of 8 give
    // {8, 8, 0}.
    if (!list.empty())
        list.back() = 0;
    return list;
}

QSizeF EqualWidthLayout::sizeThatFits(Axis axis, const std::vector<QSizeF>& implicitSizes,
                                      const std::vector<double>& spacing) {
    if (implicitSizes.empty())
        return QSizeF(0, 0);
    const QSizeF slot = maxSize(implicitSizes);
    double total = 0;
    // A list shorter than the children counts as 0 for the rest, and surplus entries are ignored.
    // Children of 40x20 and 60x10 with {8, 0} share a 60x20 slot, so a horizontal stack takes 60 *
    // 2 + 8 = 128 by 20.
    for (size_t i = 0; i < implicitSizes.size() && i < spacing.size(); ++i)
        total += spacing[i];
    const double count = static_cast<double>(implicitSizes.size());
    if (axis == Axis::horizontal)
        return QSizeF(total + slot.width() * count, slot.height());
    return QSizeF(slot.width(), total + slot.height() * count);
}

EqualWidthLayout::Result EqualWidthLayout::arrange(Axis axis, const std::vector<QSizeF>& implicitSizes,
                                                   const std::vector<double>& spacing, const QRectF& bounds) {
    Result result;
    result.size = sizeThatFits(axis, implicitSizes, spacing);
    if (implicitSizes.empty())
        return result;
    result.slot = maxSize(implicitSizes);
    const double step = axis == Axis::horizontal ? result.slot.width() : result.slot.height();
    // `along` tracks centres, so it starts half a slot in. With 60 wide slots, a gap of 8 and
    // bounds from 0, the centres are 30 and 98 and the frames start at 0 and 68.
    double along = (axis == Axis::horizontal ? bounds.left() : bounds.top()) + step / 2;
    for (size_t i = 0; i < implicitSizes.size(); ++i) {
        const QPointF centre = axis == Axis::horizontal ? QPointF(along, bounds.center().y())
                                                        : QPointF(bounds.center().x(), along);
        result.centres.push_back(centre);
        result.frames.emplace_back(centre.x() - result.slot.width() / 2, centre.y() - result.slot.height() / 2,
                                   result.slot.width(), result.slot.height());
        along += step + (i < spacing.size() ? spacing[i] : 0);
    }
    return result;
}

}  // namespace lumo
