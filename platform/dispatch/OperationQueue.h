#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lumo {

// A named queue that runs one operation at a time on its own thread.
// Operations still waiting can be cancelled; the running one finishes.
class OperationQueue {
public:
    explicit OperationQueue(std::string name);
    ~OperationQueue();  // cancels what waits, finishes what runs, joins

    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const { return m_name; }
    void addOperation(std::function<void()> operation);
    void cancelAllOperations();
    // Blocks until nothing waits or runs.
    void waitUntilAllOperationsAreFinished();
    size_t operationCount();

private:
    void run();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_waiting;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace lumo
