#include "dispatch/MainQueue.h"
#include "dispatch/OperationQueue.h"
#include "dispatch/SerialQueue.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(SerialQueue, RunsWorkInOrderOnItsOwnThread) {
    lumo::SerialQueue queue("com.example.test");
    std::vector<int> order;
    std::vector<bool> onQueue;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            order.push_back(i);
            onQueue.push_back(queue.isCurrent());
        });
    queue.sync([] {});
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    for (bool current : onQueue)
        EXPECT_TRUE(current);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, DelayedWorkWaitsItsTurnAndSyncFromInsideDoesNotDeadlock) {
    lumo::SerialQueue queue("delays");
    std::vector<int> order;
    const auto start = std::chrono::steady_clock::now();
    std::promise<std::chrono::steady_clock::duration> ranAfter;
    queue.asyncAfter(80ms, [&] {
        order.push_back(2);
        ranAfter.set_value(std::chrono::steady_clock::now() - start);
    });
    queue.async([&] {
        queue.sync([&] { order.push_back(1); });
    });
    EXPECT_GE(ranAfter.get_future().get(), 80ms);
    queue.sync([] {});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// The owner of a queue may go while one of the queue's own items runs (its
// last reference was held there): the item finishes, the rest still runs,
// and the worker ends on its own without touching the gone queue.
TEST(SerialQueue, AnItemMayDestroyItsOwnQueue) {
    auto* queue = new lumo::SerialQueue("com.test.selfDestroying");
    std::promise<void> finished;
    std::atomic<int> after{0};
    queue->async([queue, &finished, &after] {
        delete queue;
        after = 1;
        finished.set_value();
    });
    ASSERT_EQ(finished.get_future().wait_for(lumo::test::kHang), std::future_status::ready);
    EXPECT_EQ(after.load(), 1);
    // Time for the detached worker to wind down while the test still runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// An idle queue lends itself to the caller: the work runs on the calling
// thread as if on the queue, and what it posts runs after it. A busy queue
// is waited for: the work never runs beside another item.
TEST(SerialQueue, SyncOnCallerTakesTheQueuesPlaceOnlyWhenItIsIdle) {
    lumo::SerialQueue queue("com.test.lending");
    std::vector<int> order;
    std::thread::id ranOn;
    bool currentInside = false;
    queue.syncOnCaller([&] {
        ranOn = std::this_thread::get_id();
        currentInside = queue.isCurrent();
        queue.async([&] { order.push_back(3); });
        queue.sync([&] { order.push_back(1); });
        order.push_back(2);
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(currentInside);
    EXPECT_FALSE(queue.isCurrent());
    queue.sync([] {});
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    std::promise<void> started;
    std::promise<void> release;
    std::atomic<bool> busyItemDone{false};
    queue.async([&] {
        started.set_value();
        release.get_future().wait();
        busyItemDone = true;
    });
    started.get_future().wait();
    bool sawBusyItemDone = false;
    bool currentInWaitingWork = false;
    std::thread caller([&] {
        queue.syncOnCaller([&] {
            sawBusyItemDone = busyItemDone;
            currentInWaitingWork = queue.isCurrent();
        });
    });
    std::this_thread::sleep_for(20ms);  // lets the caller reach the busy queue (passes either way)
    release.set_value();
    caller.join();
    EXPECT_TRUE(sawBusyItemDone) << "the work ran beside another item";
    EXPECT_TRUE(currentInWaitingWork);
}

TEST(OperationQueue, CancelDropsWaitingOperationsOnly) {
    lumo::OperationQueue queue("com.example.operations");
    std::promise<void> started;
    std::promise<void> release;
    std::atomic<int> ran{0};
    std::atomic<int> last{-1};
    queue.addOperation([&] {
        started.set_value();
        release.get_future().wait();
        ++ran;
    });
    started.get_future().wait();
    for (int i = 0; i < 5; ++i) {
        queue.cancelAllOperations();
        queue.addOperation([&, i] {
            ++ran;
            last = i;
        });
    }
    release.set_value();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, 2) << "the running operation and the newest waiting one";
    EXPECT_EQ(last, 4);
}

TEST(MainQueue, DefaultsToAPlainLoop) {
    std::promise<void> ran;
    lumo::MainQueue::shared().async([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(lumo::test::kHang), std::future_status::ready);
}
