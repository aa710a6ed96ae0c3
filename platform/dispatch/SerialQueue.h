#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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
    // Runs what is due, then joins the worker. Destroyed by one of its own
    // work items, it lets that item finish and the worker end on its own.
    ~SerialQueue() override;

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }
    void async(std::function<void()> work) override;
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
    // Runs `work` on the queue and waits for it. Calling it from the queue
    // itself runs the work directly instead of deadlocking.
    void sync(const std::function<void()>& work);
    // As sync(), but when the queue is idle `work` runs on the calling thread
    // itself, the queue running nothing else meanwhile (isCurrent() is true
    // there), which saves the two thread switches of handing it over. For
    // short work that keeps nothing bound to the thread it runs on.
    void syncOnCaller(const std::function<void()>& work);
    // True on this queue's worker thread, and on a thread in syncOnCaller's work.
    bool isCurrent() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Item {
        Clock::time_point due;
        uint64_t order;
        std::function<void()> work;
    };
    // What the worker reads: shared with it, so it outlives a queue that one
    // of its own items destroys.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Item> items;  // sorted by (due, order)
        uint64_t nextOrder = 0;
        bool stopping = false;
        bool running = false;   // the worker is in an item
        bool lent = false;      // a caller runs work in the queue's place
        std::atomic<std::thread::id> borrower{};
    };
    static void run(const std::shared_ptr<State>& state);

    std::string m_label;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

}  // namespace lumo
