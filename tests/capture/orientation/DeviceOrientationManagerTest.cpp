// The orientation manager: the accelerometer's classification, writes only on
// a change, the tablet's single notification observer, and the change hook.
#include "capture/support/ManualClock.h"
#include "metrics/DeviceKind.h"
#include "orientation/DeviceOrientationManager.h"
#include "orientation/OrientationChangedModifier.h"
#include "orientation/SyntheticAccelerometerSource.h"
#include "orientation/SyntheticOrientationSource.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace lumo {
namespace {

using namespace std::chrono_literals;
using O = DeviceOrientation;

// Ordered comparisons with NaN are false, so such a sample can pass no threshold and has to end up
// without a classification.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Counts registrations, so that a second observer shows.
class CountingOrientationSource : public SyntheticOrientationSource {
public:
    // Counts first and then forwards to the base class, so the observer is really registered and
    // setOrientation still reaches the manager.
    void setObserver(Observer observer) override {
        ++registrations;
        SyntheticOrientationSource::setObserver(std::move(observer));
    }
    void removeObserver() override {
        ++removals;
        SyntheticOrientationSource::removeObserver();
    }
    int registrations = 0;
    int removals = 0;
};

// Runs the manager on a hand-driven clock and synthetic sources, so polls happen only when a test
// advances time. The idiom override is global state: SetUp picks the phone, a tablet test replaces
// it before making its manager, and TearDown clears it for the tests that follow.
class DeviceOrientationManagerTest : public ::testing::Test {
protected:
    void SetUp() override { DeviceKind::setUserInterfaceIdiomOverride(UserInterfaceIdiom::phone); }
    void TearDown() override { DeviceKind::setUserInterfaceIdiomOverride(std::nullopt); }

    // The manager and what it emitted, in order.
    void makeManager(bool accelerometerAvailable = true) {
        // Called by each test rather than from SetUp, so that the test can first choose the idiom
        // and whether an accelerometer exists. The recorders are connected before monitoring
        // starts, so the writes made by startMonitoring itself are caught as well.
        accelerometer = std::make_shared<SyntheticAccelerometerSource>(accelerometerAvailable);
        manager = std::make_unique<DeviceOrientationManager>(accelerometer, tablet, clock);
        QObject::connect(manager.get(), &DeviceOrientationManager::currentOrientationChanged,
                         [this](O orientation) { currentWrites.push_back(orientation); });
        QObject::connect(manager.get(), &DeviceOrientationManager::lastReportedOrientationChanged,
                         [this](O orientation) { lastWrites.push_back(orientation); });
    }

    // Holds the device in a pose for one poll.
    void hold(AccelerometerData sample) {
        // The sample must be in place before time moves, because the poll that falls due during
        // the advance reads whatever is set then. One interval gives exactly one poll.
        accelerometer->setSample(sample);
        clock->advance(DeviceOrientationManager::kAccelerometerUpdateInterval);
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<SyntheticAccelerometerSource> accelerometer;
    std::shared_ptr<CountingOrientationSource> tablet = std::make_shared<CountingOrientationSource>();
    std::unique_ptr<DeviceOrientationManager> manager;
    std::vector<O> currentWrites;
    std::vector<O> lastWrites;
};

TEST(DeviceOrientationClassificationTest, ThresholdsAreInclusiveAndXComesFirst) {
    struct Case {
        const char* name;
        AccelerometerData sample;
        std::optional<O> expected;
    };
    // The threshold is 0.75 on either axis and counts as reached at exactly that value, while
    // 0.7499 does not. With {0.8, -0.8, 0} both axes qualify, and x decides: landscapeLeft, not
    // portrait.
    const Case cases[] = {
        {"x = 0.75", {0.75, 0, 0}, O::landscapeLeft},
        {"x = -0.75", {-0.75, 0, 0}, O::landscapeRight},
        {"y = -0.75", {0, -0.75, 0}, O::portrait},
        {"y = 0.75", {0, 0.75, 0}, O::portraitUpsideDown},
        {"x before y", {0.8, -0.8, 0}, O::landscapeLeft},
        {"negative x before y", {-0.8, 0.8, 0}, O::landscapeRight},
        {"just inside the dead zone", {0.7499, -0.7499, 0}, std::nullopt},
        {"flat", {0.02, -0.01, -1}, std::nullopt},
        {"x not a number", {kNaN, 0.1, 0}, std::nullopt},
        {"both not a number", {kNaN, kNaN, kNaN}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceOrientationManager::classify(c.sample), c.expected);
    }
}

TEST_F(DeviceOrientationManagerTest, WritesOnlyWhenTheClassificationChanges) {
    makeManager();
    manager->startMonitoring();
    ASSERT_TRUE(manager->isMonitoring());
    ASSERT_TRUE(accelerometer->isRunning());

    hold(SyntheticAccelerometerSource::kLandscapeLeft);
    hold(SyntheticAccelerometerSource::kLandscapeLeft);
    hold({0.9, 0.3, 0});  // still landscape left
    hold({0.1, 0.1, -1});  // flat: the last pose holds
    hold({kNaN, kNaN, kNaN});
    accelerometer->clearSample();  // deliveries without a sample
    // At one poll every 100 ms this covers five polls with nothing to read; none of them may write
    // or reset the pose.
    clock->advance(500ms);
    hold(SyntheticAccelerometerSource::kPortraitUpsideDown);

    // Of all these polls only the first landscape sample and the final upside-down one differ from
    // the pose held before, so each list has two entries.
    EXPECT_EQ(currentWrites, (std::vector<O>{O::landscapeLeft, O::portraitUpsideDown}));
    EXPECT_EQ(lastWrites, (std::vector<O>{O::landscapeLeft, O::portraitUpsideDown}));
    EXPECT_EQ(manager->currentOrientation(), O::portraitUpsideDown);
}

TEST_F(DeviceOrientationManagerTest, PollsEveryTenthOfASecond) {
    makeManager();
    manager->startMonitoring();
    accelerometer->setSample(SyntheticAccelerometerSource::kLandscapeRight);
    // One millisecond short of the interval nothing may have been read, although the sample is
    // already set; the next millisecond completes 100 ms and triggers the poll.
    clock->advance(99ms);
    EXPECT_TRUE(currentWrites.empty());
    clock->advance(1ms);
    EXPECT_EQ(currentWrites, std::vector<O>{O::landscapeRight});
}

TEST_F(DeviceOrientationManagerTest, PortraitFromTheStartLeavesTheOrientationUnknown) {
    makeManager();
    manager->startMonitoring();
    hold(SyntheticAccelerometerSource::kPortrait);
    hold(SyntheticAccelerometerSource::kPortrait);
    // A sample is compared with the last reported orientation, which begins at portrait, and not
    // with the current one, which begins at unknown. Portrait therefore counts as no change, and
    // the current value stays unknown until the device is first turned.
    EXPECT_EQ(manager->currentOrientation(), O::unknown);
    EXPECT_TRUE(currentWrites.empty());
    EXPECT_TRUE(lastWrites.empty());
}

TEST_F(DeviceOrientationManagerTest, StopResetsBothToPortraitAndStopsPolling) {
    makeManager();
    manager->startMonitoring();
    hold(SyntheticAccelerometerSource::kLandscapeLeft);
    manager->stopMonitoring();

    EXPECT_FALSE(manager->isMonitoring());
    EXPECT_FALSE(accelerometer->isRunning());
    EXPECT_EQ(manager->currentOrientation(), O::portrait);
    EXPECT_EQ(manager->lastReportedOrientation(), O::portrait);
    // The poll has to be cancelled on the clock, not merely ignored when it fires.
    EXPECT_EQ(clock->pendingCount(), 0u);

    // Samples after a stop change nothing; a new start in portrait writes nothing.
    manager->updateOrientation(SyntheticAccelerometerSource::kLandscapeRight);
    EXPECT_EQ(manager->currentOrientation(), O::portrait);
    // Drops the landscapeLeft write and the reset to portrait made by the stop, so that the check
    // below sees only what the new start writes.
    currentWrites.clear();
    manager->startMonitoring();
    hold(SyntheticAccelerometerSource::kPortrait);
    EXPECT_TRUE(currentWrites.empty());
}

TEST_F(DeviceOrientationManagerTest, SecondStartWhileMonitoringKeepsOnePoll) {
    makeManager();
    manager->startMonitoring();
    manager->startMonitoring();
    // A second poll chain would read every sample twice, and the writes would not show it because
    // repeated poses are ignored; the number of pending timers does.
    EXPECT_EQ(clock->pendingCount(), 1u);
}

TEST_F(DeviceOrientationManagerTest, WithoutAnAccelerometerItSaysSoAndTakesUprightLandscape) {
    makeManager(false);
    // The message goes to stderr and is compared whole, so any further output during the start
    // fails the test too.
    testing::internal::CaptureStderr();
    manager->startMonitoring();
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(log, "Accelerometer is not available\n");
    EXPECT_FALSE(manager->isMonitoring());
    EXPECT_FALSE(accelerometer->isRunning());
    EXPECT_EQ(clock->pendingCount(), 0u);
    // Landscape with the picture upright: the camera records, nothing turned.
    EXPECT_EQ(manager->currentOrientation(), O::landscapeRight);
    EXPECT_EQ(manager->lastReportedOrientation(), O::landscapeRight);
    // The fallback is written once, during the start itself; the clock has not moved.
    EXPECT_EQ(currentWrites, std::vector<O>{O::landscapeRight});

    // Each start after a stop takes it again.
    manager->stopMonitoring();
    EXPECT_EQ(manager->currentOrientation(), O::portrait);
    // Captured again only to keep the expected message out of the test output; the text is
    // dropped.
    testing::internal::CaptureStderr();
    manager->startMonitoring();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager->currentOrientation(), O::landscapeRight);
}

TEST_F(DeviceOrientationManagerTest, TabletFollowsNotificationsThroughOneObserverUntilStopped) {
    DeviceKind::setUserInterfaceIdiomOverride(UserInterfaceIdiom::pad);
    makeManager();
    manager->startMonitoring();
    manager->startMonitoring();  // every appearance of the camera screen starts again
    EXPECT_EQ(tablet->registrations, 1);
    // isMonitoring speaks of the accelerometer poll alone, so it stays false on a tablet even
    // while the observer is registered.
    EXPECT_FALSE(manager->isMonitoring());
    EXPECT_FALSE(accelerometer->isRunning());

    // Taken as they come, faceUp included; the accelerometer's value stays.
    tablet->setOrientation(O::landscapeRight);
    tablet->setOrientation(O::faceUp);
    EXPECT_EQ(currentWrites, (std::vector<O>{O::landscapeRight, O::faceUp}));
    // Notifications write the current orientation only. The last reported one belongs to the
    // accelerometer path and keeps its initial portrait.
    EXPECT_EQ(manager->lastReportedOrientation(), O::portrait);

    manager->stopMonitoring();
    EXPECT_EQ(tablet->removals, 1);
    EXPECT_FALSE(tablet->hasObserver());
    // With the observer gone this turn must not reach the manager, which keeps the portrait set by
    // the stop.
    tablet->setOrientation(O::landscapeLeft);
    EXPECT_EQ(manager->currentOrientation(), O::portrait);

    manager->startMonitoring();  // start after stop registers again
    EXPECT_EQ(tablet->registrations, 2);
    tablet->setOrientation(O::portraitUpsideDown);
    EXPECT_EQ(manager->currentOrientation(), O::portraitUpsideDown);
}

TEST_F(DeviceOrientationManagerTest, ChangeModifierRunsForChangesNeverForTheInitialValue) {
    makeManager();
    std::vector<O> seen;
    auto modifier = std::make_unique<OrientationChangedModifier>(*manager, [&](O orientation) {
        seen.push_back(orientation);
    });
    EXPECT_TRUE(seen.empty());

    manager->startMonitoring();
    hold(SyntheticAccelerometerSource::kLandscapeLeft);
    hold(SyntheticAccelerometerSource::kLandscapeLeft);
    // Here portrait is a real change, since the last pose was landscapeLeft; as the first pose
    // after a start it would be none.
    hold(SyntheticAccelerometerSource::kPortrait);
    manager->stopMonitoring();  // already portrait: no change
    EXPECT_EQ(seen, (std::vector<O>{O::landscapeLeft, O::portrait}));

    // Destroying the modifier must end its callbacks while the manager lives on. The
    // landscapeRight pose below is a true change from portrait, so a hook still connected would
    // raise the count to three.
    modifier.reset();
    manager->startMonitoring();
    hold(SyntheticAccelerometerSource::kLandscapeRight);
    EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace lumo
