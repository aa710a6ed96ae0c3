// A tablet follows the screen's orientation changes through one observer,
// reading the orientation the way the rest of the interface does, and stops
// following when monitoring stops.
#include "capture/support/ManualClock.h"
#include "metrics/DeviceKind.h"
#include "orientation/DeviceOrientationManager.h"
#include "orientation/ScreenOrientationSource.h"
#include "orientation/SyntheticAccelerometerSource.h"
#include "system/DeviceRotationViewModifier.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <memory>
#include <vector>

namespace lumo {
namespace {

using O = DeviceOrientation;

// Puts a settable value behind the orientation provider, so that a test decides what the screen
// source reads. Both the provider and the idiom are global; the provider also captures this
// fixture, so TearDown must remove it before the fixture is destroyed.
class ScreenOrientationSourceScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeviceKind::setUserInterfaceIdiomOverride(UserInterfaceIdiom::pad);
        DeviceRotationViewModifier::setOrientationProvider([this] { return reported; });
    }
    void TearDown() override {
        DeviceRotationViewModifier::setOrientationProvider(nullptr);
        DeviceKind::setUserInterfaceIdiomOverride(std::nullopt);
    }

    // The platform reports a turn of the screen.
    void turn(O orientation) {
        // Set before the signal, because the observer asks the provider while the signal is being
        // delivered.
        reported = orientation;
        // The argument is the same for every turn; the signal only says that something changed,
        // and the orientation comes from the provider. That is how faceDown, which no screen
        // orientation expresses, can arrive.
        emit QGuiApplication::primaryScreen()->orientationChanged(Qt::LandscapeOrientation);
    }

    O reported = O::portrait;
};

TEST_F(ScreenOrientationSourceScreenTest, TabletFollowsTheScreenUntilStopped) {
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    DeviceOrientationManager manager(std::make_shared<SyntheticAccelerometerSource>(),
                                     std::make_shared<ScreenOrientationSource>(), std::make_shared<ManualClock>());
    std::vector<O> writes;
    QObject::connect(&manager, &DeviceOrientationManager::currentOrientationChanged,
                     [&](O orientation) { writes.push_back(orientation); });

    manager.startMonitoring();
    manager.startMonitoring();
    ASSERT_TRUE(manager.isObservingNotifications());
    turn(O::landscapeRight);
    turn(O::faceDown);
    // Two starts and two turns give two writes, in the order of the turns.
    EXPECT_EQ(writes, (std::vector<O>{O::landscapeRight, O::faceDown}));

    manager.stopMonitoring();
    turn(O::landscapeLeft);
    EXPECT_EQ(manager.currentOrientation(), O::portrait);
    // The last write is the reset made by the stop; the later turn to landscapeLeft adds none.
    EXPECT_EQ(writes.back(), O::portrait);
}

}  // namespace
}  // namespace lumo
