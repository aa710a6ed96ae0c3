// The tracker of captures on their way into the library: a job ends when it
// is finished or its last copy goes, a way to finish early is taken once,
// and a wait ends when the last job does, on whatever thread it ends.

#include "saving/CaptureSaveTracker.h"

#include <gtest/gtest.h>

#include <thread>

namespace lumo {
namespace {

using namespace std::chrono_literals;

TEST(CaptureSaveTracker, JobsEndOnceAndTheWaitEndsWithTheLast) {
    CaptureSaveTracker tracker;
    int stops = 0;
    auto recording = tracker.begin(QStringLiteral("recording"), [&] { ++stops; });
    std::optional<CaptureSaveTracker::Job> copy = recording;
    {
        auto photo = tracker.begin(QStringLiteral("photo"));
        EXPECT_EQ(tracker.pending(), (QStringList{"recording", "photo"}));
    }
    EXPECT_EQ(tracker.pending(), QStringList{"recording"}) << "the last copy of a job ends it";

    tracker.finishAll();
    tracker.finishAll();
    EXPECT_EQ(stops, 1) << "a way to finish early is taken once";
    EXPECT_FALSE(tracker.waitForAll(0ms));

    // Finished on another thread while the copy lives on; a second finish changes nothing.
    std::thread saver([recording] {
        std::this_thread::sleep_for(20ms);
        recording.finish();
        recording.finish();
    });
    EXPECT_TRUE(tracker.waitForAll(60s));
    saver.join();
    EXPECT_EQ(tracker.pendingCount(), 0);
    EXPECT_FALSE(copy->isActive());
    auto next = tracker.begin(QStringLiteral("next"));
    copy.reset();
    EXPECT_EQ(tracker.pendingCount(), 1) << "an ended job's copies do not end another";
}

}  // namespace
}  // namespace lumo
