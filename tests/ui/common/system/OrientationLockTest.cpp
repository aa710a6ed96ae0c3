// The orientation lock: masks across lock and restore sequences, and the
// update request the root window gets (only when there is a window).

#include "system/OrientationLock.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>

#include <vector>

namespace lumo {
namespace {

// Checks what plain writes, locks and restores leave in the two orientation masks, and when the
// window is asked to follow. lock() saves the current mask as the previous one and sets its own;
// restore() copies the previous mask back and leaves it stored. Both masks are shared by the whole
// process, so the fixture resets them before and after each test. A separate test covers the
// function that swaps a window's sides to suit a mask.
class OrientationLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // setMask() does not touch the previous mask, so both have to be written to get back to
        // the launch state.
        OrientationLock::setMask(OrientationLock::kAll);
        OrientationLock::setPreviousMask(OrientationLock::kAll);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(OrientationLockTest, MaskValues) {
    EXPECT_EQ(OrientationLock::kPortrait, 2);
    EXPECT_EQ(OrientationLock::kLandscape, 24);
    // 30 is 2 + 4 + 8 + 16: portrait, upside-down portrait and the two landscape sides, whose 8
    // and 16 make up the 24 above.
    EXPECT_EQ(OrientationLock::kAll, 30);
}

TEST_F(OrientationLockTest, LockAndRestoreSequences) {
    struct Step {
        // A step without a kind does nothing, and a Restore step leaves its mask at 0 because the
        // mask is not read.
        enum Kind { Unset = 0, Set, Lock, Restore } kind = Unset;
        int mask = 0;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int mask;
        int previous;
    };
    // Masks are current, then previous. For two locks: writing 2 gives 2/30, locking 24 gives
    // 24/2, locking 2 gives 2/24, and a restore then gives 24/24, so the first 2 is lost.
    const Case cases[] = {
        {"launch state", {}, 30, 30},
        {"launch write leaves the previous mask", {{Step::Set, 2}}, 2, 30},
        {"landscape for a full-screen preview", {{Step::Set, 2}, {Step::Lock, 24}}, 24, 2},
        {"and back", {{Step::Set, 2}, {Step::Lock, 24}, {Step::Restore}}, 2, 2},
        // Only one earlier mask is remembered.
        {"second lock overwrites the saved mask", {{Step::Set, 2}, {Step::Lock, 24}, {Step::Lock, 2}}, 2, 24},
        {"restore after two locks", {{Step::Set, 2}, {Step::Lock, 24}, {Step::Lock, 2}, {Step::Restore}}, 24, 24},
        {"repeated restores", {{Step::Set, 2}, {Step::Lock, 24}, {Step::Restore}, {Step::Restore}}, 2, 2},
        {"restore without a lock", {{Step::Set, 2}, {Step::Restore}}, 30, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, so each has to start again from 30/30.
        SetUp();
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Set: OrientationLock::setMask(step.mask); break;
            case Step::Lock: OrientationLock::lock(step.mask, false); break;
            case Step::Restore: OrientationLock::restore(false); break;
            case Step::Unset: break;
            }
        }
        EXPECT_EQ(OrientationLock::mask(), c.mask);
        EXPECT_EQ(OrientationLock::previousMask(), c.previous);
    }
}

TEST_F(OrientationLockTest, UpdateRequestsReachTheRootWindowOnlyWhenAskedAndWhenThereIsOne) {
    QSignalSpy requests(&OrientationLock::shared(), &OrientationLock::supportedOrientationsUpdateRequested);
    // Gives the locks below a portrait mask to save, so that a restore has 2 to report.
    OrientationLock::setMask(2);
    {
        // No window: the masks change and nothing else happens.
        if (QGuiApplication::topLevelWindows().isEmpty()) {
            // Runs only if no earlier test left a window in this process.
            OrientationLock::lock(24, true);
            EXPECT_EQ(OrientationLock::mask(), 24);
            EXPECT_EQ(requests.count(), 0);
            OrientationLock::restore(true);
            EXPECT_EQ(requests.count(), 0);
        }
    }
    QQuickWindow window;
    window.resize(390, 844);
    // Even with a window present, passing false changes the masks without a request.
    OrientationLock::lock(24, false);
    EXPECT_EQ(requests.count(), 0);
    OrientationLock::restore(false);
    EXPECT_EQ(requests.count(), 0);
    OrientationLock::lock(24, true);
    ASSERT_EQ(requests.count(), 1);
    // The signal carries the mask now in force: 24 after the lock, 2 after the restore.
    EXPECT_EQ(requests.at(0).at(0).toInt(), 24);
    OrientationLock::restore(true);
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.at(1).at(0).toInt(), 2);
}

TEST(OrientationLock, WindowSizeForMask) {
    const QSizeF portrait(390, 844);
    const QSizeF landscape(844, 390);
    struct Case {
        const char* name;
        QSizeF current;
        int mask;
        QSizeF expected;
    };
    // The sides are swapped only when the mask allows some orientation but not the present one:
    // 390 x 844 under 24 becomes 844 x 390. A mask of 0 and a square window leave the size alone.
    const Case cases[] = {
        {"portrait allowed", portrait, 2, portrait},
        {"portrait to landscape", portrait, 24, landscape},
        {"one landscape side is enough", portrait, 16, landscape},
        {"landscape to portrait", landscape, 2, portrait},
        {"upside-down portrait counts as portrait", landscape, 4, portrait},
        {"everything allowed keeps the size", landscape, 30, landscape},
        {"nothing allowed keeps the size", portrait, 0, portrait},
        {"square", QSizeF(500, 500), 24, QSizeF(500, 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OrientationLock::windowSizeForMask(c.current, c.mask), c.expected);
    }
}

}  // namespace
}  // namespace lumo
