#include "dispatch/SerialQueue.h"

#include <algorithm>

#include <pthread.h>

namespace lumo {

SerialQueue::SerialQueue(std::string label) : m_label(std::move(label)) {
    m_thread = std::thread([this] { run(); });
    // Thread names are limited to 15 characters: keep the end, the telling part.
    const std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
    pthread_setname_np(m_thread.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void SerialQueue::async(std::function<void()> work) {
    asyncAfter(std::chrono::milliseconds(0), std::move(work));
}

void SerialQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        Item item{Clock::now() + delay, m_nextOrder++, std::move(work)};
        auto position = std::upper_bound(m_items.begin(), m_items.end(), item, [](const Item& a, const Item& b) {
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
        m_items.insert(position, std::move(item));
    }
    m_wake.notify_all();
}

void SerialQueue::sync(const std::function<void()>& work) {
    if (isCurrent()) {
        work();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        work();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_items.empty()) {
            if (m_stopping)
                return;
            m_wake.wait(lock);
            continue;
        }
        const auto due = m_items.front().due;
        if (due > Clock::now()) {
            // On shutdown, delayed work that has not fallen due is dropped.
            if (m_stopping)
                return;
            m_wake.wait_until(lock, due);
            continue;
        }
        std::function<void()> work = std::move(m_items.front().work);
        m_items.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

}  // namespace lumo
