// The volume keys reach the shutter through a real window: each press runs
// its block once, on the GUI thread, and nothing runs after a stop.
#include "timing/EventLoopClock.h"
#include "volume/KeyVolumeSource.h"
#include "volume/VolumeButtonHandler.h"

#include <gtest/gtest.h>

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
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        handler.setUpBlock([this] { record("up"); });
        handler.setDownBlock([this] { record("down"); });
    }

    void record(const char* event) {
        events.emplace_back(event);
        onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
    void press(Qt::Key key) {
        QTest::keyClick(&window, key);
        QTest::qWait(40);  // both restore steps
    }

    QWindow window;
    std::shared_ptr<KeyVolumeSource> source = std::make_shared<KeyVolumeSource>(0.5f);
    VolumeButtonHandler handler{source, std::make_shared<EventLoopClock>()};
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
    QTest::qWait(1100);  // past the delayed set-up
    press(Qt::Key_VolumeUp);
    press(Qt::Key_VolumeDown);

    EXPECT_EQ(events, std::vector<std::string>{"down"});
    EXPECT_FALSE(handler.isStarted());
}

}  // namespace
}  // namespace lumo
