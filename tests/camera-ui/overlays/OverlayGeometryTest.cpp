// The grid's thirds and the mask window: the largest square turned by the
// lens angle that fits the smaller side, the hint's turn, and empty or
// non-finite sizes giving nothing instead of a division by zero.

#include "overlays/GridOverlay.h"
#include "overlays/PreviewMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumo {
namespace {

TEST(GridOverlay, ThirdsOfTheArea) {
    const auto lines = GridOverlay::lines(QSizeF(390, 520));
    EXPECT_NEAR(lines[0].y1(), 173.33, 0.01);
    EXPECT_NEAR(lines[1].y1(), 346.67, 0.01);
    EXPECT_EQ(lines[0].x1(), 0);
    EXPECT_EQ(lines[0].x2(), 390);
    EXPECT_NEAR(lines[2].x1(), 130, 1e-9);
    EXPECT_NEAR(lines[3].x1(), 260, 1e-9);
    EXPECT_EQ(lines[3].y2(), 520);
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(0, 100), QSizeF(std::nan(""), 100)}) {
        for (const QLineF& line : GridOverlay::lines(size))
            EXPECT_TRUE(line.isNull());
    }
}

TEST(PreviewMask, WindowSideAtTheLensAngles) {
    const QSizeF area(520, 390);
    EXPECT_NEAR(PreviewMask::windowSide(area, 0), 390, 1e-9);
    EXPECT_NEAR(PreviewMask::windowSide(area, 26), 291.66, 0.01);
    EXPECT_NEAR(PreviewMask::windowSide(area, 135), 275.77, 0.01);
    // The turned square's bounding box fits the smaller side at any angle.
    for (double degrees = 0; degrees <= 180; degrees += 7.5) {
        const double side = PreviewMask::windowSide(area, degrees);
        const double radians = degrees * M_PI / 180;
        EXPECT_LE(side * (std::abs(std::cos(radians)) + std::abs(std::sin(radians))), 390 + 1e-9) << degrees;
    }
}

TEST(PreviewMask, EmptyAndNonFiniteSizesGiveNoWindow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const QSizeF size : {QSizeF(0, 0), QSizeF(0, 390), QSizeF(520, 0), QSizeF(nan, 390), QSizeF(520, inf),
                              QSizeF(-10, 390)}) {
        EXPECT_EQ(PreviewMask::windowSide(size, 26), 0);
        EXPECT_TRUE(PreviewMask::maskPath(size, 26).isEmpty());
    }
    EXPECT_EQ(PreviewMask::windowSide(QSizeF(520, 390), nan), 0);
}

TEST(PreviewMask, HintTurns) {
    EXPECT_EQ(PreviewMask::hintRotation(0), 0);
    EXPECT_EQ(PreviewMask::hintRotation(26), 26);
    EXPECT_EQ(PreviewMask::hintRotation(135), -45);
}

TEST(PreviewMask, BlackOutsideTheWindowOnly) {
    const QPainterPath path = PreviewMask::maskPath(QSizeF(520, 390), 135);
    EXPECT_FALSE(path.contains(QPointF(260, 195)));                  // centre: the window
    EXPECT_FALSE(path.contains(QPointF(260 + 185, 195)));            // near the diamond's tip
    EXPECT_TRUE(path.contains(QPointF(260 + 200, 195)));             // past it
    EXPECT_TRUE(path.contains(QPointF(5, 5)));
    EXPECT_TRUE(path.contains(QPointF(260 + 100, 195 - 100)));       // just off the diamond's edge
    EXPECT_FALSE(path.contains(QPointF(260 + 95, 195 - 95)));        // just inside it
}

}  // namespace
}  // namespace lumo
