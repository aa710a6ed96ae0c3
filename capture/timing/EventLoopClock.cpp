/*
 * Runs delayed and repeating callbacks on the Qt event loop. Both public schedulers go through
 * schedule(), which files a QTimer under a fresh id. Cancelling takes the id out of the map first,
 * so a second cancel of the same id finds nothing.
 */
#include "timing/EventLoopClock.h"

#include <QTimer>

namespace lumo {

EventLoopClock::EventLoopClock(QObject* parent) : QObject(parent) {}

EventLoopClock::~EventLoopClock() {
    for (auto& [id, timer] : m_timers)
        delete timer;
}

std::chrono::milliseconds EventLoopClock::now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

Clock::TimerId EventLoopClock::scheduleAfter(std::chrono::milliseconds delay, Callback callback) {
    return schedule(delay, false, std::move(callback));
}

Clock::TimerId EventLoopClock::scheduleRepeating(std::chrono::milliseconds interval, Callback callback) {
    return schedule(interval, true, std::move(callback));
}

Clock::TimerId EventLoopClock::schedule(std::chrono::milliseconds interval, bool repeating, Callback callback) {
    // Counting starts at 1, which keeps kNoTimer (0) out of use.
    const TimerId id = m_nextId++;
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(!repeating);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, [this, id, repeating, callback = std::move(callback)] {
        // A one-shot leaves the map before its callback runs, so the callback can cancel the same
        // id harmlessly.
        if (!repeating)
            cancel(id);
        // The callback may cancel this timer: it runs from a copy.
        const Callback run = callback;
        run();
    });
    m_timers.emplace(id, timer);
    timer->start();
    return id;
}

void EventLoopClock::cancel(TimerId timer) {
    const auto found = m_timers.find(timer);
    if (found == m_timers.end())
        return;
    QTimer* qtimer = found->second;
    m_timers.erase(found);
    qtimer->stop();
    // Deletion waits for the event loop because this may run inside the timer's own timeout
    // signal.
    qtimer->deleteLater();
}

}  // namespace lumo
