/*
 * Holds timers in a map by rising id and runs their callbacks inside advance(), on the caller's
 * thread.
 */
#include "capture/support/ManualClock.h"

namespace lumo {

Clock::TimerId ManualClock::scheduleAfter(std::chrono::milliseconds delay, Callback callback) {
    const TimerId id = m_nextId++;
    m_timers.emplace(id, Timer{m_now + delay, std::chrono::milliseconds{0}, std::move(callback)});
    return id;
}

Clock::TimerId ManualClock::scheduleRepeating(std::chrono::milliseconds interval, Callback callback) {
    const TimerId id = m_nextId++;
    m_timers.emplace(id, Timer{m_now + interval, interval, std::move(callback)});
    return id;
}

void ManualClock::cancel(TimerId timer) {
    m_timers.erase(timer);
}

void ManualClock::advance(std::chrono::milliseconds by) {
    const std::chrono::milliseconds end = m_now + by;
    // The search starts afresh each round, so timers that a callback schedules within the span run
    // too. A 10 ms repeating timer advanced by 25 ms runs at 10 and 20.
    for (;;) {
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            if (it->second.due <= end && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_timers.end())
            break;
        m_now = next->second.due;
        // Copied, and the timer moved on or erased before the call, so the callback may cancel its
        // own timer.
        const Callback callback = next->second.callback;
        if (next->second.interval.count() > 0)
            next->second.due += next->second.interval;
        else
            m_timers.erase(next);
        callback();
    }
    m_now = end;
}

}  // namespace lumo
