// The volume-button shutter's jump filter, restore steps and start/stop
// sequences, over a fake volume and a clock moved by hand.
#include "capture/support/FakeVolumeSource.h"
#include "capture/support/ManualClock.h"
#include "system/NotificationCenter.h"
#include "volume/VolumeButtonHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace lumo {
namespace {

using namespace std::chrono_literals;

// Joins a handler to a fake volume and a hand-moved clock, and logs each block that runs. The
// blocks capture this, so the object must stay where it was built: a moved one would leave them
// writing to the old events.
struct Handler {
    explicit Handler(float volume) : source(std::make_shared<FakeVolumeSource>(volume)) {
        handler = std::make_unique<VolumeButtonHandler>(source, clock);
        handler->setUpBlock([this] { events.push_back("up"); });
        handler->setDownBlock([this] { events.push_back("down"); });
    }
    // Both restore steps.
    void settle() { clock->advance(20ms); }
    // Posts through the process-wide center. A started handler is registered there, and after a
    // stop it no longer reacts.
    void post(const char* name, const QVariant& object = {}) {
        NotificationCenter::defaultCenter().post(QLatin1String(name), object);
    }

    // The test holds its own references to the clock and the source, so both can still be asked
    // for leftover timers and observers once the handler is destroyed.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeVolumeSource> source;
    std::unique_ptr<VolumeButtonHandler> handler;
    std::vector<std::string> events;
};

// One row: the state before the start, an action, and what must hold once both restore steps have
// had time to run.
struct FilterCase {
    const char* name;
    float volumeAtStart;
    bool restore;     // disableSystemVolumeHandler
    bool exactJumps;  // exactJumpsOnly
    std::function<void(Handler&)> act;
    // The blocks that ran, in order; empty when no change counted as a press.
    std::vector<std::string> events;
    float currentVolume;
    std::vector<float> setVolumes;  // what the handler put the volume to
    // The volume that presses are put back to. It is a double, so rows widen the float literal:
    // 0.99999f as a double differs from 0.99999.
    double initialVolume;
};

// GoogleTest finds this by its name and parameter; otherwise a failing row would be printed as raw
// bytes.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class VolumeJumpFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(VolumeJumpFilterTest, Case) {
    const FilterCase& c = GetParam();
    Handler h(c.volumeAtStart);
    h.handler->setExactJumpsOnly(c.exactJumps);
    h.handler->startHandler(c.restore);
    c.act(h);
    // Lets a clamp or restore that is still waiting take effect before the checks. For rows that
    // advanced the clock themselves, the extra time must change nothing more.
    h.settle();

    EXPECT_EQ(h.events, c.events);
    EXPECT_FLOAT_EQ(h.handler->currentVolume(), c.currentVolume);
    EXPECT_EQ(h.source->setVolumes(), c.setVolumes);
    EXPECT_DOUBLE_EQ(h.handler->initialVolume(), c.initialVolume);
    EXPECT_FALSE(h.handler->isAdjustingInitialVolume());
    h.handler->stopHandler();
}

// After each action come the expected events, current volume, volumes written by the handler and
// restore point. One key press is 0.0625, so 0.5 goes to 0.5625 or 0.4375; these are exact in
// binary, and a restored volume compares equal.
const FilterCase kFilterCases[] = {
    {"FullVolumeClampsAndItsOwnChangeIsNoPress", 1.0f, true, false, [](Handler& h) {
         // The flag is up as soon as the start returns, while the write itself waits on the clock.
         EXPECT_TRUE(h.handler->isAdjustingInitialVolume());
         h.clock->advance(10ms);  // the volume goes to 0.99999 now
         EXPECT_FLOAT_EQ(h.source->outputVolume(), 0.99999f);
     },
     {}, 0.99999f, {0.99999f}, static_cast<double>(0.99999f)},
    {"FullVolumeClampWithoutRestore", 1.0f, false, false, [](Handler&) {}, {}, 0.99999f, {0.99999f},
     static_cast<double>(0.99999f)},
    {"SilenceClampsTo005", 0.0f, true, false, [](Handler&) {}, {}, 0.05f, {0.05f}, static_cast<double>(0.05f)},
    {"UpPressFiresUpAndIsPutBack", 0.5f, true, false, [](Handler& h) {
         // The press shows in currentVolume at once, and the change back to 0.5 does not touch it.
         // The row therefore ends with 0.5625 as the current volume although the source is at 0.5.
         h.source->press(0.5625f);
         EXPECT_FLOAT_EQ(h.handler->currentVolume(), 0.5625f);
         h.clock->advance(10ms);
         EXPECT_FLOAT_EQ(h.source->outputVolume(), 0.5f);  // back, and that change is ignored
     },
     {"up"}, 0.5625f, {0.5f}, 0.5},
    {"DownPressFiresDownAndIsPutBack", 0.5f, true, false, [](Handler& h) { h.source->press(0.4375f); }, {"down"},
     0.4375f, {0.5f}, 0.5},
    {"WithoutRestoreTheVolumeStaysMoved", 0.5f, false, false, [](Handler& h) {
         // The second press starts from 0.5625, not 0.5, and still counts as up. The restore point
         // stays 0.5 because nothing reads it afresh.
         h.source->press(0.5625f);
         h.source->press(0.625f);
     },
     {"up", "up"}, 0.625f, {}, 0.5},
    {"EqualValuesFireDown", 0.5f, true, false, [](Handler& h) { h.source->change(0.3f, 0.3f); }, {"down"}, 0.3f,
     {0.5f}, 0.5},
    {"InactiveApplicationIgnoresPresses", 0.5f, true, false, [](Handler& h) {
         // While inactive the handler leaves currentVolume at 0.5 as well, and writes nothing
         // back.
         h.post(VolumeButtonHandler::kApplicationWillResignActiveNotification);
         EXPECT_FALSE(h.handler->appIsActive());
         h.source->press(0.5625f);
     },
     {}, 0.5f, {}, 0.5},
    {"BothZeroRestoresEvenWhenInactive", 0.5f, true, false, [](Handler& h) {
         h.post(VolumeButtonHandler::kApplicationWillResignActiveNotification);
         // The new volume comes first and the old one second. Zero to zero runs no block, yet the
         // volume is written back to 0.5.
         h.source->change(0.0f, 0.0f);
     },
     {}, 0.5f, {0.5f}, 0.5},
    {"BecomingActiveRereadsTheVolume", 0.5f, true, false, [](Handler& h) {
         // The 0.75 reached while inactive becomes the new restore point, so the later press to
         // 0.8125 is put back to 0.75 and not to 0.5.
         h.post(VolumeButtonHandler::kApplicationWillResignActiveNotification);
         h.source->press(0.75f);  // changed while away: no press
         h.post(VolumeButtonHandler::kApplicationDidBecomeActiveNotification);
         h.source->press(0.8125f);
     },
     {"up"}, 0.8125f, {0.75f}, 0.75},
    {"ClampValuesAreNeverPresses", 0.5f, true, false, [](Handler& h) {
         // Both new values are ones the handler itself clamps to. They are dropped although one
         // goes down from 0.1 and the other up from 0.9, and currentVolume stays 0.5.
         h.source->change(0.05f, 0.1f);
         h.source->change(0.99999f, 0.9f);
     },
     {}, 0.5f, {}, 0.5},
    {"ExactJumpOfOneStepCounts", 0.5f, true, true, [](Handler& h) { h.source->press(0.5625f); }, {"up"}, 0.5625f,
     {0.5f}, 0.5},
    {"ExactJumpsIgnoreATenthAndRereadTheVolume", 0.5f, false, true, [](Handler& h) { h.source->press(0.6f); }, {},
     0.6f, {}, static_cast<double>(0.6f)},
    {"ExactJumpsCountASmallJumpEndingAtFull", 0.5f, false, true, [](Handler& h) {
         h.source->change(0.97f, 0.96f);  // 0.01, not at an end: ignored, 0.97 read afresh
         // A jump of 0.03 is no key step either, but it counts because it ends at full volume,
         // where a press has less than a whole step left.
         h.source->change(1.0f, 0.97f);
     },
     {"up"}, 1.0f, {}, static_cast<double>(0.97f)},
    {"ExactJumpsCountASmallJumpEndingAtSilence", 0.5f, false, true, [](Handler& h) { h.source->change(0.0f, 0.03f); },
     {"down"}, 0.0f, {}, 0.5},
};

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(EdgeCases, VolumeJumpFilterTest, ::testing::ValuesIn(kFilterCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VolumeButtonHandlerTest, RestoreWaitsTwoStepsAndNeedsASettableVolume) {
    Handler h(0.5f);
    h.handler->startHandler(true);
    h.source->press(0.5625f);
    // The write falls due at 10 ms: nothing may have happened at 9, and one more millisecond
    // brings it.
    h.clock->advance(9ms);
    EXPECT_TRUE(h.source->setVolumes().empty());
    h.clock->advance(1ms);
    EXPECT_EQ(h.source->setVolumes(), std::vector<float>{0.5f});

    h.source->setCanSetOutputVolume(false);  // nothing to put the volume back with
    h.source->press(0.5625f);
    h.settle();
    EXPECT_EQ(h.source->setVolumes(), std::vector<float>{0.5f});
    // The second press still ran its block; only the write back was left out.
    EXPECT_EQ(h.events, (std::vector<std::string>{"up", "up"}));
}

// The clock stands still here, so the clamp for 1.0 stays pending and the volume change itself has
// to clear the flag. That costs one press: 1.0 to 0.9375 runs nothing, and 0.9375 to 0.875 is the
// first to fire.
TEST(VolumeButtonHandlerTest, AClampIsClearedByTheNextFilteredChange) {
    Handler h(1.0f);
    h.handler->startHandler(false);
    ASSERT_TRUE(h.handler->isAdjustingInitialVolume());
    h.source->press(0.9375f);  // before the clamp lands: swallowed, flag cleared
    EXPECT_FALSE(h.handler->isAdjustingInitialVolume());
    h.source->press(0.875f);
    EXPECT_EQ(h.events, std::vector<std::string>{"down"});
}

TEST(VolumeButtonHandlerTest, PressWritesItsConsoleLine) {
    Handler h(0.5f);
    h.handler->startHandler(true);
    testing::internal::CaptureStderr();
    h.source->press(0.5625f);
    // Compares the whole output, so a second line written for the same press would fail here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Old Vol:0.500000 New Vol:0.562500 Difference = 0.062500\n");

    h.handler->setExactJumpsOnly(true);
    testing::internal::CaptureStderr();
    // 0.5 to 0.6 is a jump of 0.1, which exact mode refuses. The text is searched for, so other
    // output around it is allowed.
    h.source->change(0.6f, 0.5f);
    const std::string ignored = testing::internal::GetCapturedStderr();
    EXPECT_NE(ignored.find("Ignoring non-standard Jump of 0.100000 (0.500000-0.600000), which is not the .0625 a press "
                           "of the actually volume button would have resulted in.\n"),
              std::string::npos)
        << ignored;
}

TEST(VolumeButtonHandlerTest, InterruptionsOnlyLog) {
    struct Case {
        QVariant type;
        // Empty when the notification must write nothing at all.
        std::string line;
    };
    const Case cases[] = {
        {QVariant::fromValue(1u), "\"Audio Session Interruption case started\"\n"},
        {QVariant::fromValue(0u), "Audio Session interruption case ended\n"},
        {QVariant::fromValue(7u), "Audio Session Interruption Notification case default\n"},
        {QVariant(QStringLiteral("1")), ""},  // not an unsigned integer
        {QVariant(), ""},
    };
    Handler h(0.5f);
    h.handler->startHandler(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QVariantMap userInfo;
        // An invalid type leaves the key out, which makes the last row a notification without any
        // type.
        if (c.type.isValid())
            userInfo.insert(QLatin1String(VolumeButtonHandler::kInterruptionTypeKey), c.type);
        testing::internal::CaptureStderr();
        h.post(VolumeButtonHandler::kAudioSessionInterruptionNotification, userInfo);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    EXPECT_TRUE(h.handler->isStarted());
    EXPECT_TRUE(h.source->isObserved());
}

// A stop within the second after a start used to be undone by the delayed
// set-up, so the keys went on firing the shutter after the camera screen had
// gone.
TEST(VolumeButtonHandlerTest, StopWithinASecondOfStartStaysStopped) {
    Handler h(0.5f);
    h.handler->startHandler(true);
    // The stop comes halfway to the delayed set-up, and the 2 s that follow carry the clock well
    // past the moment it was due.
    h.clock->advance(500ms);
    h.handler->stopHandler();
    EXPECT_FALSE(h.handler->hasPendingSetup());
    h.clock->advance(2s);

    EXPECT_FALSE(h.handler->isStarted());
    EXPECT_FALSE(h.source->isObserved());
    h.source->press(0.5625f);
    EXPECT_TRUE(h.events.empty());
}

TEST(VolumeButtonHandlerTest, StartAndStopSequences) {
    Handler h(0.5f);
    h.handler->stopHandler();  // stop before any start
    EXPECT_FALSE(h.handler->isStarted());

    h.handler->startHandler(true);
    h.handler->startHandler(true);  // start twice: still one observer, one delayed set-up
    EXPECT_TRUE(h.handler->isStarted());
    // At 0.5 there is no clamp to wait for, so the one timer is the delayed set-up; a second start
    // must not add another.
    EXPECT_EQ(h.clock->pendingCount(), 1u);
    h.clock->advance(1s);  // the delayed set-up finds it started
    EXPECT_TRUE(h.handler->isStarted());
    h.source->press(0.5625f);
    h.settle();
    EXPECT_EQ(h.events, std::vector<std::string>{"up"});

    h.handler->stopHandler();
    h.handler->stopHandler();  // stop twice
    EXPECT_FALSE(h.handler->isStarted());
    h.post(VolumeButtonHandler::kApplicationWillResignActiveNotification);
    EXPECT_TRUE(h.handler->appIsActive());  // no longer registered

    // Start after stop: observes again and takes the volume afresh.
    h.source->press(0.25f);
    h.handler->startHandler(true);
    // The 0.25 set while stopped ran no block, but the new start takes it as the restore point.
    EXPECT_DOUBLE_EQ(h.handler->initialVolume(), 0.25);
    h.source->press(0.1875f);
    h.settle();
    EXPECT_EQ(h.events, (std::vector<std::string>{"up", "down"}));
    EXPECT_FLOAT_EQ(h.source->outputVolume(), 0.25f);
}

// Starting at full volume leaves two timers waiting, the clamp and the delayed set-up. Both have
// to go with the handler, or they would call into a destroyed object.
TEST(VolumeButtonHandlerTest, DestroyingAStartedHandlerDropsItsTimers) {
    Handler h(1.0f);
    h.handler->startHandler(true);
    h.handler.reset();
    EXPECT_EQ(h.clock->pendingCount(), 0u);
    EXPECT_FALSE(h.source->isObserved());
}

}  // namespace
}  // namespace lumo
