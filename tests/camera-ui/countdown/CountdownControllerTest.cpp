// The self-timer's count on a hand-driven clock: N, ..., 1, a blank, then
// completion on tick N + 1 and nothing after; the background cancels;
// stopping or destroying mid-count says nothing.

#include "camera-ui/support/DeviceProfile.h"
#include "capture/support/ManualClock.h"
#include "countdown/CountdownController.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using namespace std::chrono_literals;

// A controller on a manual clock with its two signals counted. The clock is declared before the
// controller, which is built on it, so it is also destroyed after it. The signal handlers capture
// this object, so it must stay where it was made.
struct Countdown {
    explicit Countdown(int count) : controller(clock) {
        controller.setInitialCount(count);
        QObject::connect(&controller, &CountdownController::completed, [this] { ++completions; });
        QObject::connect(&controller, &CountdownController::cancelled, [this] { ++cancels; });
    }
    // The text after each of `ticks` seconds, the starting one first.
    QStringList run(int ticks) {
        // The text is read once before any tick, so the list has one entry more than `ticks`.
        QStringList shown{controller.text()};
        for (int i = 0; i < ticks; ++i) {
            clock.advance(1s);
            shown << controller.text();
        }
        return shown;
    }
    ManualClock clock;
    CountdownController controller;
    int completions = 0;
    int cancels = 0;
};

TEST(CountdownController, ThreeShowsThreeTwoOneBlankThenCompletes) {
    Countdown c(3);
    c.controller.start();
    // Three ticks reach the blank, which is still part of the count; completion needs a fourth.
    EXPECT_EQ(c.run(3), (QStringList{"3", "2", "1", " "}));
    EXPECT_EQ(c.completions, 0);
    c.clock.advance(1s);  // tick 4
    EXPECT_EQ(c.completions, 1);
    EXPECT_FALSE(c.controller.running());
    // No timer is left waiting on the clock, so the five seconds below cannot complete a second
    // time.
    EXPECT_EQ(c.clock.pendingCount(), 0u);
    c.clock.advance(5s);
    EXPECT_EQ(c.completions, 1);
    EXPECT_EQ(c.cancels, 0);
}

TEST(CountdownController, ZeroIsBlankAndCompletesOnTheFirstTick) {
    Countdown c(0);
    c.controller.start();
    EXPECT_EQ(c.controller.text(), " ");
    // One millisecond short of the tick: the blank holds for a full second even when the count
    // starts at zero.
    c.clock.advance(999ms);
    EXPECT_EQ(c.completions, 0);
    c.clock.advance(1ms);
    EXPECT_EQ(c.completions, 1);
}

TEST(CountdownController, StartingAgainBeginsFromTheTop) {
    Countdown c(10);
    c.controller.start();
    // Four ticks bring the text from 10 to 6.
    c.run(4);
    c.controller.start();
    EXPECT_EQ(c.controller.text(), "10");
    // Had the first run's timer survived the restart, it would have completed 7 seconds from here,
    // on its eleventh tick. Ten seconds without a completion show that only the new run counts,
    // and its own eleventh tick ends it.
    c.clock.advance(10s);
    EXPECT_EQ(c.completions, 0);
    c.clock.advance(1s);
    EXPECT_EQ(c.completions, 1);
}

TEST(CountdownController, TheBackgroundCancelsOnce) {
    Countdown c(3);
    c.controller.start();
    c.clock.advance(1s);
    c.controller.enterBackground();
    // The count is already cancelled, so the second call must not signal again.
    c.controller.enterBackground();
    c.clock.advance(10s);
    EXPECT_EQ(c.cancels, 1);
    EXPECT_EQ(c.completions, 0);
    // Cancelling leaves the last text in place: one tick took 3 to 2, and the ten seconds after it
    // change nothing.
    EXPECT_EQ(c.controller.text(), "2");
}

TEST(CountdownController, StopAndDestructionMidCountSayNothing) {
    Countdown c(3);
    c.controller.start();
    c.clock.advance(1s);
    c.controller.stop();
    c.clock.advance(10s);
    // A sum of two counters that only grow is zero only if neither signal was sent.
    EXPECT_EQ(c.completions + c.cancels, 0);

    // This clock lives outside the block, so it can still be advanced once the controller is gone.
    ManualClock clock;
    int callbacks = 0;
    {
        CountdownController controller(clock);
        controller.setInitialCount(3);
        QObject::connect(&controller, &CountdownController::completed, [&] { ++callbacks; });
        QObject::connect(&controller, &CountdownController::cancelled, [&] { ++callbacks; });
        controller.start();
        clock.advance(2s);
    }
    // The destructor must take its pending tick off the clock; otherwise the advance below would
    // call into a destroyed object.
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(10s);
    EXPECT_EQ(callbacks, 0);
}

TEST(CountdownController, StartingCountAndTurn) {
    // The argument is a choice and not a number of seconds: 0, 1 and 2 stand for counts of 0, 3
    // and 10.
    EXPECT_EQ(CountdownController::initialCount(0), 0);
    EXPECT_EQ(CountdownController::initialCount(1), 3);
    EXPECT_EQ(CountdownController::initialCount(2), 10);

    struct Case {
        const char* device;
        bool iPad;
        bool awkward;
        DeviceOrientation orientation;
        double degrees;
    };
    // The two awkward portrait rows differ only in the device, 26 degrees against 0, so the turn
    // depends on the device as well as on the arguments.
    const Case cases[] = {
        {"iPad13,4", true, false, DeviceOrientation::landscapeRight, 0},
        {"iPhone15,4", false, true, DeviceOrientation::landscapeRight, -45},
        {"iPhone14,2", false, true, DeviceOrientation::portrait, 26},
        {"iPhone16,2", false, true, DeviceOrientation::portrait, 0},
        {"iPhone16,2", false, false, DeviceOrientation::landscapeRight, 90},
        {"iPhone16,2", false, false, DeviceOrientation::landscapeLeft, -90},
        {"iPhone16,2", false, false, DeviceOrientation::portraitUpsideDown, 180},
        {"iPhone16,2", false, false, DeviceOrientation::faceUp, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // rotationDegrees() takes no device name, so the profile has to be in place before the
        // call.
        test::DeviceProfile device(c.device);
        EXPECT_EQ(CountdownController::rotationDegrees(c.iPad, c.awkward, c.orientation), c.degrees);
    }
}

}  // namespace
}  // namespace lumo
