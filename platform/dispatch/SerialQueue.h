#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lumo {

// Somewhere to run work later.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void async(std::function<void()> work) = 0;
    virtual void asyncAfter(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

// A named serial queue: one worker thread runs the work items one at a time,
// in the order they were added (delayed items when they fall due).
class SerialQueue final : public Executor {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;  // runs what is due, then joins the worker

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }
    void async(std::function<void()> work) override;
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
    // Runs `work` on the queue and waits for it. Calling it from the queue
    // itself runs the work directly instead of deadlocking.
    void sync(const std::function<void()>& work);
    // True on this queue's worker thread.
    bool isCurrent() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Item {
        Clock::time_point due;
        uint64_t order;
        std::function<void()> work;
    };
    void run();

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_items;  // sorted by (due, order)
    uint64_t m_nextOrder = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace lumo
