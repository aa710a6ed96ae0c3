// The debug keyboard moves both synthetic motion sources into one physical
// pose, each with its own label, and through them the orientation manager.
#include "capture/support/ManualClock.h"
#include "metrics/DeviceKind.h"
#include "orientation/DeviceOrientationManager.h"
#include "orientation/SyntheticAccelerometerSource.h"
#include "orientation/SyntheticMotionShortcuts.h"
#include "orientation/SyntheticOrientationSource.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <memory>

namespace lumo {
namespace {

using namespace std::chrono_literals;
using O = DeviceOrientation;

class SyntheticMotionShortcutsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed on the application, the filter sees key events sent to any window. Qt drops it
        // when the shortcuts object is destroyed with the fixture.
        QCoreApplication::instance()->installEventFilter(&shortcuts);
        window.resize(200, 200);
        window.show();
        // Keys are sent only once the window is exposed; the wait is bounded so that a missing
        // window fails the test instead of hanging it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kHangMs));
    }
    void TearDown() override { DeviceKind::setUserInterfaceIdiomOverride(std::nullopt); }

    void chord(Qt::Key key) { QTest::keyClick(&window, key, Qt::ControlModifier | Qt::AltModifier); }

    std::shared_ptr<SyntheticAccelerometerSource> accelerometer = std::make_shared<SyntheticAccelerometerSource>();
    std::shared_ptr<SyntheticOrientationSource> tablet = std::make_shared<SyntheticOrientationSource>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Shares the two sources with the manager under test and is initialised from them, so it must
    // stay declared after both.
    SyntheticMotionShortcuts shortcuts{accelerometer, tablet};
    QWindow window;
};

TEST_F(SyntheticMotionShortcutsScreenTest, KeysTurnThePhoneAndTheTablet) {
    DeviceKind::setUserInterfaceIdiomOverride(UserInterfaceIdiom::phone);
    DeviceOrientationManager phone(accelerometer, tablet, clock);
    phone.startMonitoring();

    struct Case {
        Qt::Key key;
        O accelerometerLabel;
        O notificationLabel;
    };
    // The two landscape labels are swapped between the sources: one key press gives landscapeLeft
    // from the accelerometer and landscapeRight from the notification. Portrait comes last on
    // purpose, because a manager that has just started treats it as no change and would still
    // report unknown.
    const Case cases[] = {
        {Qt::Key_Left, O::landscapeLeft, O::landscapeRight},
        {Qt::Key_Right, O::landscapeRight, O::landscapeLeft},
        {Qt::Key_Down, O::portraitUpsideDown, O::portraitUpsideDown},
        {Qt::Key_Up, O::portrait, O::portrait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.accelerometerLabel));
        chord(c.key);
        // The accelerometer is polled, so the phone learns of the new pose only after an interval;
        // the tablet source holds its label at once.
        clock->advance(DeviceOrientationManager::kAccelerometerUpdateInterval);
        EXPECT_EQ(phone.currentOrientation(), c.accelerometerLabel);
        EXPECT_EQ(tablet->orientation(), c.notificationLabel);
    }

    // Face up: the phone keeps its last pose.
    chord(Qt::Key_PageDown);
    clock->advance(DeviceOrientationManager::kAccelerometerUpdateInterval);
    EXPECT_EQ(phone.currentOrientation(), O::portrait);
    EXPECT_EQ(tablet->orientation(), O::faceUp);

    // Without the modifiers an arrow is an arrow.
    QTest::keyClick(&window, Qt::Key_Left);
    clock->advance(DeviceOrientationManager::kAccelerometerUpdateInterval);
    // A plain Left taken for a chord would have turned the phone to landscapeLeft in this poll.
    EXPECT_EQ(phone.currentOrientation(), O::portrait);
    phone.stopMonitoring();
}

}  // namespace
}  // namespace lumo
