// Equal slots: the widest width and the tallest height, laid along the axis
// with the spacing between neighbours; the proposal plays no part.

#include "layout/EqualWidthLayout.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using Axis = EqualWidthLayout::Axis;

// The second child is both the widest, at 80, and the tallest, at 34, so each slot is 80 by 34 in
// the row and column tests.
const std::vector<QSizeF> kChildren{{60, 30}, {80, 34}, {70, 30}};

TEST(EqualWidthLayout, RowOfThreeTakesTheWidestAndTallest) {
    for (double s : {0.0, 8.0, 13.5}) {
        SCOPED_TRACE(s);
        const auto spacing = EqualWidthLayout::spacingList(3, s);
        // An exact fit: three slots of 80 and two gaps of s. The origin is off zero so that a
        // result ignoring the bounds' position would fail.
        const QRectF bounds(10, 20, 240 + 2 * s, 34);
        const auto result = EqualWidthLayout::arrange(Axis::horizontal, kChildren, spacing, bounds);
        EXPECT_EQ(result.size, QSizeF(240 + 2 * s, 34));
        EXPECT_EQ(result.slot, QSizeF(80, 34));
        ASSERT_EQ(result.centres.size(), 3u);
        // Each centre is half a slot past its slot's start. The second slot starts at 10 + 80 + s,
        // so its centre is at 130 + s; all three sit at 20 + 17 = 37 vertically.
        EXPECT_EQ(result.centres[0], QPointF(10 + 40, 37));
        EXPECT_EQ(result.centres[1], QPointF(10 + 120 + s, 37));
        EXPECT_EQ(result.centres[2], QPointF(10 + 200 + 2 * s, 37));
        for (const QRectF& frame : result.frames)
            EXPECT_EQ(frame.size(), QSizeF(80, 34));
    }
}

TEST(EqualWidthLayout, ColumnOfThreeTakesTheWidestAndTallest) {
    for (double s : {0.0, 8.0}) {
        SCOPED_TRACE(s);
        const auto spacing = EqualWidthLayout::spacingList(3, s);
        // Three slots of 34 make 102, plus two gaps. The children's own heights add up to only 94,
        // so stacking them unevenly would miss this size.
        const QRectF bounds(10, 20, 80, 102 + 2 * s);
        const auto result = EqualWidthLayout::arrange(Axis::vertical, kChildren, spacing, bounds);
        EXPECT_EQ(result.size, QSizeF(80, 102 + 2 * s));
        ASSERT_EQ(result.centres.size(), 3u);
        EXPECT_EQ(result.centres[0], QPointF(50, 20 + 17));
        EXPECT_EQ(result.centres[1], QPointF(50, 20 + 51 + s));
        EXPECT_EQ(result.centres[2], QPointF(50, 20 + 85 + 2 * s));
        // Slots never overlap, whatever the column's own height.
        for (size_t i = 1; i < result.frames.size(); ++i)
            EXPECT_LE(result.frames[i - 1].bottom(), result.frames[i].top());
    }
}

TEST(EqualWidthLayout, NoChildrenAndOneChild) {
    for (Axis axis : {Axis::horizontal, Axis::vertical}) {
        // Without children the size is zero although the bounds are 50 by 50: the result comes
        // from the children, not from the space offered.
        const auto none = EqualWidthLayout::arrange(axis, {}, EqualWidthLayout::spacingList(0, 8), QRectF(0, 0, 50, 50));
        EXPECT_EQ(none.size, QSizeF(0, 0));
        EXPECT_TRUE(none.centres.empty());

        const auto spacing = EqualWidthLayout::spacingList(1, 8);
        // A single child has no neighbour, so the 8 asked for is dropped and its slot is its own
        // size on either axis.
        EXPECT_EQ(spacing, std::vector<double>{0});
        const auto one = EqualWidthLayout::arrange(axis, {{70, 30}}, spacing, QRectF(0, 0, 70, 30));
        EXPECT_EQ(one.size, QSizeF(70, 30));
        ASSERT_EQ(one.centres.size(), 1u);
        EXPECT_EQ(one.centres[0], QPointF(35, 15));
    }
}

TEST(EqualWidthLayout, WidthAndHeightMayComeFromDifferentChildren) {
    // The width of 100 comes from the first child and the height of 44 from the second, so no
    // single child has the resulting size.
    EXPECT_EQ(EqualWidthLayout::maxSize({{100, 10}, {20, 44}}), QSizeF(100, 44));
    EXPECT_EQ(EqualWidthLayout::maxSize({}), QSizeF(0, 0));
}

}  // namespace
}  // namespace lumo
