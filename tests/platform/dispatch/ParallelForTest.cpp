#include "dispatch/ParallelFor.h"
#include "dispatch/ProcessorCount.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace lumo {
namespace {

// Runs `body` on a thread allowed on one processor only, as under
// `taskset -c N`.
template <typename Body>
void onOneProcessor(Body body) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    std::thread thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        body();
    });
    thread.join();
}

TEST(ProcessorCount, FollowsTheAffinityNotTheMachine) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    EXPECT_EQ(availableProcessorCount(), CPU_COUNT(&allowed));
    EXPECT_EQ(parallelForThreadCount(), std::min(CPU_COUNT(&allowed), kParallelForMaximumThreads));

    onOneProcessor([] {
        EXPECT_EQ(availableProcessorCount(), 1);
        EXPECT_EQ(parallelForThreadCount(), 1);
        // One processor: the whole range runs in one piece on the caller's thread.
        std::vector<std::pair<int, int>> ranges;
        const std::thread::id caller = std::this_thread::get_id();
        parallelFor(1000, 1, [&](int begin, int end) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            ranges.emplace_back(begin, end);
        });
        EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{{0, 1000}}));
    });
}

}  // namespace
}  // namespace lumo
