// The volume keys reach the shutter through a real window: each press runs
// its block once, on the GUI thread, and nothing runs after a stop.
#include "capture/support/ManualClock.h"
#include "sound/PulseSinkVolume.h"
#include "support/HangBound.h"
#include "support/PrivateSoundServer.h"
#include "timing/EventLoopClock.h"
#include "volume/KeyVolumeSource.h"
#include "volume/PulseVolumeSource.h"
#include "volume/VolumeButtonHandler.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <memory>
#include <vector>

namespace lumo {
namespace {

class VolumeKeysScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(200, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kHangMs));
        handler.setUpBlock([this] { record("up"); });
        handler.setDownBlock([this] { record("down"); });
    }

    void record(const char* event) {
        events.emplace_back(event);
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    void press(Qt::Key key) {
        QTest::keyClick(&window, key);
        QCoreApplication::sendPostedEvents();
        clock->advance(2 * VolumeButtonHandler::kRestoreStepDelay);  // both restore steps
    }

    QWindow window;
    std::shared_ptr<KeyVolumeSource> source = std::make_shared<KeyVolumeSource>(0.5f);
    // The handler's timers run when the test moves this clock.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    VolumeButtonHandler handler{source, clock};
    std::vector<std::string> events;
    bool onGuiThread = true;
};

TEST_F(VolumeKeysScreenTest, EachPressRunsItsBlockOnceOnTheGuiThread) {
    handler.startHandler(true);
    press(Qt::Key_VolumeUp);
    press(Qt::Key_VolumeUp);
    press(Qt::Key_VolumeDown);

    EXPECT_EQ(events, (std::vector<std::string>{"up", "up", "down"}));
    EXPECT_TRUE(onGuiThread);
    // Put back after each press: the keys never change the volume.
    EXPECT_FLOAT_EQ(source->outputVolume(), 0.5f);
    EXPECT_FLOAT_EQ(handler.currentVolume(), 0.4375f);

    // Other keys are left alone.
    press(Qt::Key_Space);
    EXPECT_EQ(events.size(), 3u);
    handler.stopHandler();
}

TEST_F(VolumeKeysScreenTest, NothingRunsAfterStopEvenWithinTheFirstSecond) {
    handler.startHandler(true);
    press(Qt::Key_VolumeDown);
    handler.stopHandler();
    // Past the delayed set-up.
    clock->advance(VolumeButtonHandler::kDelayedSetupDelay + std::chrono::milliseconds(100));
    press(Qt::Key_VolumeUp);
    press(Qt::Key_VolumeDown);

    EXPECT_EQ(events, std::vector<std::string>{"down"});
    EXPECT_FALSE(handler.isStarted());
}

// Over a sound server the keys move the server's volume a step, and the
// shutter sees that change like any other: one event a press, the volume put
// back on the server.
TEST(VolumeKeysOverSoundServerScreenTest, KeysMoveTheServerVolumeAndFireOnce) {
    test::PrivateSoundServer server;
    if (!server.isRunning())
        GTEST_SKIP() << server.problem();
    std::unique_ptr<PulseSinkVolume> desktop = PulseSinkVolume::connect(test::kHang);
    ASSERT_NE(desktop, nullptr);
    desktop->setVolume(0.5f);
    std::unique_ptr<PulseSinkVolume> sink = PulseSinkVolume::connect(test::kHang);
    ASSERT_NE(sink, nullptr);
    QDeadlineTimer ready(test::kHangMs);
    while (sink->volume() != 0.5f && !ready.hasExpired())
        QTest::qWait(10);
    ASSERT_FLOAT_EQ(sink->volume(), 0.5f);

    QWindow window;
    window.resize(200, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, test::kHangMs));
    auto source = std::make_shared<PulseVolumeSource>(std::move(sink));
    VolumeButtonHandler handler(source, std::make_shared<EventLoopClock>());
    std::vector<std::string> events;
    handler.setUpBlock([&] { events.emplace_back("up"); });
    handler.setDownBlock([&] { events.emplace_back("down"); });
    handler.startHandler(true);

    QTest::keyClick(&window, Qt::Key_VolumeUp);
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() == 1; }, test::kHangMs));
    // A press before the volume is back would land on the restore point and
    // pass for the handler's own restore: the next press waits for it (the
    // shutter's connection saw 0.5625, so 0.5 there is the restore).
    EXPECT_TRUE(QTest::qWaitFor([&] { return source->outputVolume() == 0.5f; }, test::kHangMs));
    QTest::keyClick(&window, Qt::Key_VolumeDown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }, test::kHangMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return source->outputVolume() == 0.5f; }, test::kHangMs));
    QTest::qWait(100);
    EXPECT_EQ(events, (std::vector<std::string>{"up", "down"}));
    handler.stopHandler();
}

}  // namespace
}  // namespace lumo
