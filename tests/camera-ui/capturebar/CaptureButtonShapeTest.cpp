/*
 * Checks the numbers the capture button is drawn from: the ring's trim, the dash patterns of ring
 * and dial, and the inner shape's size. The functions are static and keep no state between calls,
 * so each test compares plain results. Dash lengths are first checked against the circle's
 * circumference and then as multiples of the line width.
 */
#include "capturebar/CaptureButtonShape.h"

#include <gtest/gtest.h>

#include <numbers>

namespace lumo::test {
namespace {

TEST(CaptureButtonShapeTest, RingTrimFollowsTheTimeLapseCounterModuloASecond) {
    const struct {
        int counter;
        // The fraction of the current second: 1250 leaves 250 of 1000, so 0.25, and a full 1000
        // starts again at 0.
        double trim;
    } cases[] = {{0, 0}, {500, 0.5}, {1000, 0}, {1250, 0.25}, {999, 0.999}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CaptureButtonShape::ringTrim(CameraMode::timelapse, c.counter), c.trim) << c.counter;
        // Outside time-lapse the ring is whole whatever the counter.
        EXPECT_DOUBLE_EQ(CaptureButtonShape::ringTrim(CameraMode::video, c.counter), 1) << c.counter;
    }
}

TEST(CaptureButtonShapeTest, DashesGiveTheTickCountsAndAreDividedByTheLineWidth) {
    // The circle the rings are stroked on (the camera screen's drawing counts them too).
    EXPECT_EQ(CaptureButtonShape::kRingRadius, 36);
    // About 226.19. Sixty ticks give a period of 3.77, a dash of 1 and a gap of 2.77; twelve give
    // 18.85, so the dial's gap is 17.85.
    const double circumference = 2 * CaptureButtonShape::kRingRadius * std::numbers::pi;
    const QList<double> ring = CaptureButtonShape::ringDashPoints(CameraMode::timelapse);
    ASSERT_EQ(ring.size(), 2);
    EXPECT_NEAR(circumference / (ring[0] + ring[1]), 60, 1e-9);
    EXPECT_NEAR(ring[1], 2.7699111843077517, 1e-12);
    const QList<double> dial = CaptureButtonShape::dialDashPoints();
    EXPECT_NEAR(circumference / (dial[0] + dial[1]), 12, 1e-9);
    EXPECT_NEAR(dial[1], 17.84955592153876, 1e-12);
    EXPECT_EQ(CaptureButtonShape::ringDashPoints(CameraMode::video), (QList<double>{1, 0}));

    // The ring's line is 3 wide and the dial's 5, so a dash of 1 becomes 1/3 on the ring.
    const QList<double> inWidths = CaptureButtonShape::inLineWidths(ring, CaptureButtonShape::kRecordRingWidth);
    EXPECT_NEAR(inWidths[0], 1.0 / 3, 1e-12);
    EXPECT_NEAR(inWidths[1], ring[1] / 3, 1e-12);
    EXPECT_NEAR(CaptureButtonShape::inLineWidths(dial, CaptureButtonShape::kDialWidth)[1], dial[1] / 5, 1e-12);
}

TEST(CaptureButtonShapeTest, InnerShapeIsADiscIdleAndASmallSquareActive) {
    // A radius of half the side, 32 of 64, makes the square a full disc; 5 of 25 only rounds its
    // corners.
    EXPECT_EQ(CaptureButtonShape::innerSide(false), 64);
    EXPECT_EQ(CaptureButtonShape::innerRadius(false), 32);
    EXPECT_EQ(CaptureButtonShape::innerSide(true), 25);
    EXPECT_EQ(CaptureButtonShape::innerRadius(true), 5);
}

}  // namespace
}  // namespace lumo::test
