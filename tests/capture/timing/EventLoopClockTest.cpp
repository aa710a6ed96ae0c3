// The event-loop clock: one-shot and repeating timers on the thread's Qt
// event loop, cancelled from outside and from inside a callback.
#include "timing/EventLoopClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <vector>

namespace lumo {
namespace {

using namespace std::chrono_literals;

TEST(EventLoopClockTest, RunsOnceRepeatsAndCancels) {
    int argc = 1;
    char name[] = "event_loop_clock_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    EventLoopClock clock;
    std::vector<std::string> runs;
    clock.scheduleAfter(5ms, [&] { runs.push_back("once"); });
    const Clock::TimerId dropped = clock.scheduleAfter(5ms, [&] { runs.push_back("dropped"); });
    clock.cancel(dropped);
    clock.cancel(Clock::kNoTimer);
    int ticks = 0;
    Clock::TimerId repeating = Clock::kNoTimer;
    repeating = clock.scheduleRepeating(2ms, [&] {
        if (++ticks == 3)
            clock.cancel(repeating);
    });

    QEventLoop loop;
    QTimer::singleShot(100ms, &loop, &QEventLoop::quit);
    loop.exec();

    EXPECT_EQ(runs, std::vector<std::string>{"once"});
    EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace lumo
