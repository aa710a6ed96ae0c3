/*
 * Runs operations in the order added on one worker thread started by the constructor.
 * addOperation() appends and signals m_wake; run() takes the front one and, once nothing waits,
 * signals m_idle for waitUntilAllOperationsAreFinished().
 */
#include "dispatch/OperationQueue.h"

namespace lumo {

OperationQueue::OperationQueue(std::string name) : m_name(std::move(name)) {
    m_thread = std::thread([this] { run(); });
}

OperationQueue::~OperationQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_waiting.clear();
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void OperationQueue::addOperation(std::function<void()> operation) {
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(operation));
    }
    m_wake.notify_all();
}

void OperationQueue::cancelAllOperations() {
    std::lock_guard lock(m_mutex);
    m_waiting.clear();
    // While an operation runs the queue is not idle yet; run() signals m_idle when it ends.
    if (!m_running)
        m_idle.notify_all();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(m_mutex);
    // Must not be called from an operation: m_running stays true until that operation returns, so
    // the wait would never end.
    m_idle.wait(lock, [this] { return m_waiting.empty() && !m_running; });
}

size_t OperationQueue::operationCount() {
    std::lock_guard lock(m_mutex);
    return m_waiting.size() + (m_running ? 1 : 0);
}

void OperationQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_stopping)
            return;
        std::function<void()> operation = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_running = true;
        // Unlocked so that the operation can itself add or cancel operations.
        lock.unlock();
        operation();
        lock.lock();
        m_running = false;
        if (m_waiting.empty())
            m_idle.notify_all();
    }
}

}  // namespace lumo
