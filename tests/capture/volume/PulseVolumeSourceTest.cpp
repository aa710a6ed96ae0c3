// The shutter over a real sound server: a volume change made by another
// client (the desktop, for a volume key) fires the shutter once, on this
// thread, and the volume goes back; after a stop nothing fires.
#include "sound/PulseSinkVolume.h"
#include "support/HangBound.h"
#include "support/PrivateSoundServer.h"
#include "timing/EventLoopClock.h"
#include "volume/PulseVolumeSource.h"
#include "volume/VolumeButtonHandler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

namespace lumo {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds, or gives up as at a hang.
bool processEventsUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(test::kHangMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void processEventsFor(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(PulseVolumeSourceTest, ServerVolumeChangesFireTheShutterAndAreUndone) {
    test::PrivateSoundServer server;
    if (!server.isRunning())
        GTEST_SKIP() << server.problem();
    int argc = 1;
    char name[] = "pulse_volume_source_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    std::unique_ptr<PulseSinkVolume> desktop = PulseSinkVolume::connect(test::kHang);
    ASSERT_NE(desktop, nullptr);
    desktop->setVolume(0.5f);
    std::unique_ptr<PulseSinkVolume> sink = PulseSinkVolume::connect(test::kHang);
    ASSERT_NE(sink, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return sink->volume() == 0.5f; }));

    auto source = std::make_shared<PulseVolumeSource>(std::move(sink));
    VolumeButtonHandler handler(source, std::make_shared<EventLoopClock>());
    std::vector<std::string> events;
    bool onThisThread = true;
    auto record = [&](const char* event) {
        events.emplace_back(event);
        onThisThread = onThisThread && QThread::currentThread() == application.thread();
    };
    handler.setUpBlock([&] { record("up"); });
    handler.setDownBlock([&] { record("down"); });
    handler.startHandler(true);
    ASSERT_DOUBLE_EQ(handler.initialVolume(), 0.5);

    // The shutter's own connection saw the press (that is what fired it), so
    // its reading going back to 0.5 is the restore's round trip.
    desktop->setVolume(0.5625f);
    ASSERT_TRUE(processEventsUntil([&] { return !events.empty(); }));
    EXPECT_TRUE(processEventsUntil([&] { return source->outputVolume() == 0.5f; }));
    processEventsFor(100ms);
    EXPECT_EQ(events, std::vector<std::string>{"up"});
    EXPECT_TRUE(onThisThread);
    EXPECT_FLOAT_EQ(handler.currentVolume(), 0.5625f);

    desktop->setVolume(0.4375f);
    EXPECT_TRUE(processEventsUntil([&] { return events.size() == 2; }));
    EXPECT_TRUE(processEventsUntil([&] { return source->outputVolume() == 0.5f; }));

    handler.stopHandler();
    desktop->setVolume(0.625f);
    EXPECT_TRUE(processEventsUntil([&] { return source->outputVolume() == 0.625f; }));
    processEventsFor(100ms);
    EXPECT_EQ(events, (std::vector<std::string>{"up", "down"}));
    EXPECT_FLOAT_EQ(source->outputVolume(), 0.625f);  // no longer put back
}

}  // namespace
}  // namespace lumo
