#pragma once

#include "timing/Clock.h"

#include <map>

namespace lumo {

// A clock that moves only when a test says so. advance() runs every timer
// that falls due, in time order (ties in the order they were scheduled), each
// with the clock standing at its due time.
class ManualClock : public Clock {
public:
    TimerId scheduleAfter(std::chrono::milliseconds delay, Callback callback) override;
    TimerId scheduleRepeating(std::chrono::milliseconds interval, Callback callback) override;
    void cancel(TimerId timer) override;

    void advance(std::chrono::milliseconds by);
    std::chrono::milliseconds now() const override { return m_now; }
    size_t pendingCount() const { return m_timers.size(); }

private:
    struct Timer {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval;  // zero: runs once
        Callback callback;
    };

    TimerId m_nextId = 1;
    std::chrono::milliseconds m_now{0};
    std::map<TimerId, Timer> m_timers;
};

}  // namespace lumo
