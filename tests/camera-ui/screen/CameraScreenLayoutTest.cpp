/*
 * Checks the camera screen's layout rules as plain arithmetic. The tests fill in a State, hand it
 * to static functions of CameraScreenLayout and compare the numbers or flags that come back. Most
 * tests walk a table of cases and build a fresh State for each row, so no row depends on the one
 * before it. Fields a row doesn't set keep the State's defaults, and several expectations rest on
 * those.
 */
#include "screen/CameraScreenLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace lumo::test {
namespace {

using Layout = CameraScreenLayout;
using State = CameraScreenLayout::State;

// Base state for the blur and hint cases. The orientation stays portrait in every row there, even
// in those named after landscape: the rows vary isCorrectOrientation instead, so the expected
// values must follow that flag and not the orientation field.
State phone3DPortrait() {
    State state;
    state.orientation = DeviceOrientation::portrait;
    state.gridOn = true;
    state.levelOn = true;
    return state;
}

// Two separate causes give the same 30-point blur: settings being updated, in 2D as well as 3D,
// and 3D outside awkward mode with the phone held the wrong way. The hint belongs to the second
// cause alone, so it can't be derived from the blur: both updating rows expect blur 30 with hint
// 0.
TEST(CameraScreenLayoutTest, BlurAndRotateHint) {
    struct Case {
        const char* name;
        bool updating, is2D, awkward, correct, recording;
        double blur, hint;
    } cases[] = {
        {"3D held in portrait", false, false, false, false, false, 30, 1},
        {"3D held in landscape", false, false, false, true, false, 0, 0},
        {"3D recording (held correctly)", false, false, false, true, true, 0, 0},
        {"2D in portrait", false, true, false, false, false, 0, 0},
        {"awkward in portrait", false, false, true, false, false, 0, 0},
        {"updating in landscape", true, false, false, true, false, 30, 0},
        {"updating in 2D", true, true, false, false, false, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state = phone3DPortrait();
        state.isUpdatingSettings = c.updating;
        state.is2D = c.is2D;
        state.isAwkwardMode = c.awkward;
        state.isCorrectOrientation = c.correct;
        state.isRecording = c.recording;
        EXPECT_EQ(Layout::blurRadius(state), c.blur);
        EXPECT_EQ(Layout::rotateHintOpacity(state), c.hint);
    }
}

// The ratio is long side over short side, while the aspect is width over height. A phone keeps the
// upright 0.75 even when turned; a tablet switches to 4:3 in the two landscape orientations, and
// face up counts as upright.
TEST(CameraScreenLayoutTest, PreviewAspect) {
    struct Case {
        bool iPad;
        DeviceOrientation orientation;
        double aspect;
    } cases[] = {
        {false, DeviceOrientation::portrait, 0.75},       {false, DeviceOrientation::landscapeLeft, 0.75},
        {true, DeviceOrientation::portrait, 0.75},        {true, DeviceOrientation::landscapeLeft, 4.0 / 3.0},
        {true, DeviceOrientation::landscapeRight, 4.0 / 3.0}, {true, DeviceOrientation::faceUp, 0.75},
    };
    for (const Case& c : cases) {
        State state;
        state.iPad = c.iPad;
        state.orientation = c.orientation;
        state.previewRatio = 4.0 / 3.0;
        // 0.75 comes from inverting the rounded value of 4/3, so the comparison allows a few units
        // in the last place.
        EXPECT_DOUBLE_EQ(Layout::previewAspect(state), c.aspect) << c.iPad << int(c.orientation);
    }
}

// The frame is the largest one of the given ratio that fits its room. A phone 390 wide at 16:9
// needs 693.3 points and ends at 737.3, so controls at 800 change nothing, while controls at 670
// leave 670 - 44 = 626 and narrow the frame to 352.1. In awkward mode the 140-point spacer ends
// the room at 704 unless the controls start higher, as at 600. With a screen height of 150 the
// room would be negative, and the size becomes zero. A ratio of 0 gives a square.
TEST(CameraScreenLayoutTest, PreviewFrame) {
    struct Case {
        const char* name;
        bool iPad, awkward;
        DeviceOrientation orientation;
        double ratio;
        QSizeF screen;
        QRectF frame;
        // Last member, so that rows can leave it out; infinity then sets no lower limit on the
        // room.
        double controlsTop = std::numeric_limits<double>::infinity();
    } cases[] = {
        // At the top of the room below the 44-point bar, as wide as the phone.
        {"phone portrait", false, false, DeviceOrientation::portrait, 16.0 / 9.0, {390, 844}, {0, 44, 390, 390 * 16.0 / 9.0}},
        {"phone landscape keeps the tall frame", false, false, DeviceOrientation::landscapeLeft, 16.0 / 9.0, {390, 844},
         {0, 44, 390, 390 * 16.0 / 9.0}},
        // Centred between the bar and the 140-point spacer, as tall as that room.
        {"phone diagonal-lens mode", false, true, DeviceOrientation::portrait, 16.0 / 9.0, {390, 844},
         {(390 - 660 * 9.0 / 16.0) / 2, 44, 660 * 9.0 / 16.0, 660}},
        {"tablet landscape", true, false, DeviceOrientation::landscapeRight, 4.0 / 3.0, {1194, 834}, {41, 0, 1112, 834}},
        {"tablet portrait", true, false, DeviceOrientation::portrait, 4.0 / 3.0, {834, 1194}, {0, 41, 834, 1112}},
        {"no ratio yet", false, false, DeviceOrientation::portrait, 0, {390, 844}, {0, 44, 390, 390}},
        {"no room", false, true, DeviceOrientation::portrait, 4.0 / 3.0, {390, 150}, {0, 44, 0, 0}},
        // Above the capture bar: narrower, same ratio.
        {"phone ends above its controls", false, false, DeviceOrientation::portrait, 16.0 / 9.0, {390, 844},
         {(390 - 626 * 9.0 / 16.0) / 2, 44, 626 * 9.0 / 16.0, 626}, 670},
        {"phone screen shortened by notices", false, false, DeviceOrientation::portrait, 16.0 / 9.0, {390, 716},
         {(390 - 498 * 9.0 / 16.0) / 2, 44, 498 * 9.0 / 16.0, 498}, 542},
        {"controls below the preview's room change nothing", false, false, DeviceOrientation::portrait, 16.0 / 9.0,
         {390, 844}, {0, 44, 390, 390 * 16.0 / 9.0}, 800},
        {"diagonal-lens mode above the higher of spacer and controls", false, true, DeviceOrientation::portrait,
         16.0 / 9.0, {390, 844}, {(390 - 556 * 9.0 / 16.0) / 2, 44, 556 * 9.0 / 16.0, 556}, 600},
        {"tablet has no bottom controls", true, false, DeviceOrientation::landscapeRight, 4.0 / 3.0, {1194, 834},
         {41, 0, 1112, 834}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state;
        state.iPad = c.iPad;
        state.isAwkwardMode = c.awkward;
        state.orientation = c.orientation;
        // The ratio is an argument of its own; state.previewRatio is left at its default and plays
        // no part in these expectations.
        const QRectF frame = Layout::previewFrame(state, c.ratio, c.screen, c.controlsTop);
        EXPECT_NEAR(frame.x(), c.frame.x(), 1e-9);
        EXPECT_NEAR(frame.y(), c.frame.y(), 1e-9);
        EXPECT_NEAR(frame.width(), c.frame.width(), 1e-9);
        EXPECT_NEAR(frame.height(), c.frame.height(), 1e-9);
    }
}

// The expected radius is 3.3333 times the deviation, less 1: 10 gives 32.333. The sample counts
// fit one centre plus the rounded-up radius on both sides, capped at 31: 5.6666 gives 2 * 6 + 1 =
// 13. Zero and negative radii give a single sample, which means no blur.
TEST(CameraScreenLayoutTest, GaussianKernelKeepsTheDeviationAtTheRadius) {
    struct Case {
        double radius;
        double kernelRadius;
        int samples;
    } cases[] = {{30, 98.999, 31}, {10, 32.333, 31}, {2, 5.6666, 13}, {1, 2.3333, 7}, {0, 0, 1}, {-4, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const Layout::Kernel kernel = Layout::gaussianKernel(c.radius);
        EXPECT_NEAR(kernel.radius, c.kernelRadius, 1e-3);
        EXPECT_EQ(kernel.samples, c.samples);
        // The blur effects' own deviation for that kernel radius.
        if (c.radius > 0) {
            // The tight tolerance pins the constant itself: using 10/3 in place of 3.3333 would
            // already be off by about 0.0003 at radius 30.
            EXPECT_NEAR((kernel.radius + 1) / 3.3333, c.radius, 1e-9);
        }
    }
}

TEST(CameraScreenLayoutTest, BlurPassesAddUpAndLeaveNothingToAlias) {
    for (const double radius : {30.0, 10.0, 2.0}) {
        SCOPED_TRACE(radius);
        const Layout::BlurPasses passes = Layout::blurPasses(radius);
        const double first = passes.first.deviation;
        const double second = passes.second.deviation;
        // Blurring twice with Gaussians adds their variances, not their deviations: 18 and 24
        // together act like 30, since 324 + 576 = 900.
        EXPECT_NEAR(first * first + second * second, radius * radius, 1e-9);
        // The wide pass samples every point, or no further apart than a
        // little over the narrow pass's deviation.
        const double step = passes.second.radius / (passes.second.samples / 2);
        // With 31 samples, 15 lie on each side of the centre, so the step is the radius divided by
        // 15. Gaps wider than the first pass has smoothed would let fine detail show up as a
        // pattern.
        EXPECT_LE(step, std::max(1.0, 1.2 * first));
    }
    // Checked outside the loop because a single sample has no step to measure: the division there
    // would be by zero.
    const Layout::BlurPasses none = Layout::blurPasses(0);
    EXPECT_EQ(none.first.samples, 1);
    EXPECT_EQ(none.second.samples, 1);
    EXPECT_EQ(none.second.radius, 0);
}

// The order of precedence matters: a tablet gets 0 even with the awkward and diagonal flags set.
// Next comes awkward mode, where the lens angle decides: 26 is used as it is, but 135 on a
// diagonal model becomes -45. Other phones follow the orientation and ignore the lens angle.
TEST(CameraScreenLayoutTest, CountdownRotation) {
    struct Case {
        const char* name;
        bool iPad, awkward, diagonal;
        double lens;
        DeviceOrientation orientation;
        double degrees;
    } cases[] = {
        {"iPhone15,4 awkward", false, true, true, 135, DeviceOrientation::landscapeLeft, -45},
        {"iPhone14,2 awkward", false, true, false, 26, DeviceOrientation::landscapeLeft, 26},
        {"unknown model awkward", false, true, false, 0, DeviceOrientation::landscapeRight, 0},
        {"tablet", true, true, true, 135, DeviceOrientation::landscapeLeft, 0},
        {"phone landscape left", false, false, false, 26, DeviceOrientation::landscapeLeft, -90},
        {"phone upside down", false, false, false, 26, DeviceOrientation::portraitUpsideDown, 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state;
        state.iPad = c.iPad;
        state.isAwkwardMode = c.awkward;
        state.isDiagonalPreviewModel = c.diagonal;
        state.lensAngle = c.lens;
        state.orientation = c.orientation;
        EXPECT_EQ(Layout::countdownRotation(state), c.degrees);
    }
    // The whole identifier has to match: iPhone15,2 shares its first number with iPhone15,4 and is
    // still refused.
    EXPECT_TRUE(Layout::isDiagonalPreviewModel(QStringLiteral("iPhone15,4")));
    EXPECT_FALSE(Layout::isDiagonalPreviewModel(QStringLiteral("iPhone14,2")));
    EXPECT_FALSE(Layout::isDiagonalPreviewModel(QStringLiteral("iPhone15,2")));
    EXPECT_EQ(Layout::countdownInitialCount(CameraTimer::off), 0);
    EXPECT_EQ(Layout::countdownInitialCount(CameraTimer::threeSeconds), 3);
    EXPECT_EQ(Layout::countdownInitialCount(CameraTimer::tenSeconds), 10);
}

// Being shown and being opaque are separate answers. In 3D portrait the grid and level line are
// shown at opacity 0, and with both settings off the opacities are still 1. The level line is
// stricter than the grid: awkward mode keeps it at 0 even when the phone is held correctly.
TEST(CameraScreenLayoutTest, OverlaysPlaceholderAndContrast) {
    struct Case {
        const char* name;
        bool is2D, awkward, correct, gridOn, levelOn;
        bool grid;
        double gridOpacity;
        bool level;
        double levelOpacity;
        bool mask;
    } cases[] = {
        {"3D portrait", false, false, false, true, true, true, 0, true, 0, false},
        {"3D landscape", false, false, true, true, true, true, 1, true, 1, false},
        {"2D portrait", true, false, false, true, true, true, 1, false, 0, false},
        {"awkward", false, true, true, true, true, false, 1, true, 0, true},
        {"all off", false, false, true, false, false, false, 1, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        State state;
        state.is2D = c.is2D;
        state.isAwkwardMode = c.awkward;
        state.isCorrectOrientation = c.correct;
        state.gridOn = c.gridOn;
        state.levelOn = c.levelOn;
        EXPECT_EQ(Layout::showsGrid(state), c.grid);
        EXPECT_EQ(Layout::gridOpacity(state), c.gridOpacity);
        EXPECT_EQ(Layout::showsLevelLine(state), c.level);
        EXPECT_EQ(Layout::levelLineOpacity(state), c.levelOpacity);
        EXPECT_EQ(Layout::showsMask(state), c.mask);
    }
    // A fresh state, so the first expectation also relies on canCaptureStereo being true by
    // default.
    State state;
    EXPECT_EQ(Layout::placeholderOpacity(state), 0);
    state.canCaptureStereo = false;
    EXPECT_EQ(Layout::placeholderOpacity(state), 1);
    EXPECT_EQ(Layout::hdrContrast(state), 1.0);
    state.isHDRActive = true;
    EXPECT_EQ(Layout::hdrContrast(state), 2.0);
}

TEST(CameraScreenLayoutTest, Readouts) {
    State state;
    state.isRecording = true;
    for (auto [orientation, portrait, side] :
         {std::tuple{DeviceOrientation::portrait, true, false},
          std::tuple{DeviceOrientation::portraitUpsideDown, true, false},
          std::tuple{DeviceOrientation::landscapeLeft, false, true},
          std::tuple{DeviceOrientation::landscapeRight, false, true},
          std::tuple{DeviceOrientation::faceUp, false, false}}) {
        // Recording stays on throughout, so orientation alone picks the readout; face up gets
        // neither.
        state.orientation = orientation;
        EXPECT_EQ(Layout::showsPortraitReadout(state), portrait) << int(orientation);
        EXPECT_EQ(Layout::showsSideReadout(state), side) << int(orientation);
    }
    // The turned readout's centre stands 24 points inside the edge.
    EXPECT_EQ(Layout::sideReadoutOffset(DeviceOrientation::landscapeLeft, 40), -16);
    // The size is 40 - 24 = 16, and the sign says which side: positive here, negative for
    // landscapeLeft.
    EXPECT_EQ(Layout::sideReadoutOffset(DeviceOrientation::landscapeRight, 40), 16);
    // Back to portrait, where the readout did show while recording, so that only the stopped
    // recording can explain its absence.
    state.orientation = DeviceOrientation::portrait;
    state.isRecording = false;
    EXPECT_FALSE(Layout::showsPortraitReadout(state));
    EXPECT_TRUE(Layout::showsSettingsBar(state));
    // Recording is already off here, so the countdown by itself must hide the settings bar.
    state.isCountingDown = true;
    EXPECT_FALSE(Layout::showsSettingsBar(state));
}

}  // namespace
}  // namespace lumo::test
