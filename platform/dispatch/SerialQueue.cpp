/*
 * Keeps work in a list sorted by due time and runs it on one worker thread; the list and its flags
 * sit in a State guarded by its mutex. async(), and sync() from another thread, go through
 * asyncAfter(), which inserts the item and wakes the worker in run(). syncOnCaller() instead
 * borrows an idle queue: it sets lent, which holds the worker back, and runs the work on the
 * calling thread.
 */
#include "dispatch/SerialQueue.h"

#include <algorithm>

#include <pthread.h>

namespace lumo {

SerialQueue::SerialQueue(std::string label) : m_label(std::move(label)) {
    m_thread = std::thread([state = m_state] { run(state); });
    // Thread names are limited to 15 characters: keep the end, the telling part.
    const std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
    pthread_setname_np(m_thread.native_handle(), name.c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    if (m_thread.joinable()) {
        // A thread cannot join itself, so a queue destroyed by its own item detaches the worker.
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
        std::lock_guard lock(m_state->mutex);
        Item item{Clock::now() + delay, m_state->nextOrder++, std::move(work)};
        auto& items = m_state->items;
        // A new item has the highest order, so it lands behind those due at the same time: due 10
        // added to dues 10 and 20 goes between them.
        auto position = std::upper_bound(items.begin(), items.end(), item, [](const Item& a, const Item& b) {
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
        items.insert(position, std::move(item));
    }
    // The worker may be sleeping until a later due time and has to look at the front again.
    m_state->wake.notify_all();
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
        // Signalled with doneMutex held: the waiter cannot return and destroy these locals before
        // the notification is finished.
        doneSignal.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void SerialQueue::syncOnCaller(const std::function<void()>& work) {
    if (isCurrent()) {
        work();
        return;
    }
    bool idle = false;
    {
        std::lock_guard lock(m_state->mutex);
        // Delayed work that is not yet due does not make the queue busy; if it falls due during
        // the loan, it waits for the return.
        idle = !m_state->running && !m_state->lent &&
               (m_state->items.empty() || m_state->items.front().due > Clock::now());
        if (idle) {
            m_state->lent = true;
            m_state->borrower = std::this_thread::get_id();
        }
    }
    if (!idle) {
        sync(work);
        return;
    }
    // A destructor gives the queue back, so this happens even when work() throws.
    struct Return {
        State& state;
        ~Return() {
            bool waiting = false;
            {
                std::lock_guard lock(state.mutex);
                state.lent = false;
                state.borrower = std::thread::id();
                waiting = !state.items.empty();
            }
            if (waiting)
                state.wake.notify_all();
        }
    } giveBack{*m_state};
    work();
}

bool SerialQueue::isCurrent() const {
    const auto self = std::this_thread::get_id();
    // Relaxed order is enough: a thread looks only for its own id, which no other thread stores or
    // clears.
    return self == m_thread.get_id() || self == m_state->borrower.load(std::memory_order_relaxed);
}

void SerialQueue::run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        if (state->lent) {
            state->wake.wait(lock);
            continue;
        }
        if (state->items.empty()) {
            if (state->stopping)
                return;
            state->wake.wait(lock);
            continue;
        }
        const auto due = state->items.front().due;
        if (due > Clock::now()) {
            // On shutdown, delayed work that has not fallen due is dropped.
            if (state->stopping)
                return;
            // A new item or shutdown can end this wait early, so the loop starts over rather than
            // assuming the front item is due.
            state->wake.wait_until(lock, due);
            continue;
        }
        std::function<void()> work = std::move(state->items.front().work);
        state->items.pop_front();
        state->running = true;
        lock.unlock();
        work();
        // The item may have destroyed its queue: only the shared state is
        // touched from here on.
        work = nullptr;
        // The closure is released before locking, so destructors of its captures may queue more
        // work without deadlocking.
        lock.lock();
        state->running = false;
    }
}

}  // namespace lumo
