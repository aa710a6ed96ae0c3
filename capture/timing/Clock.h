#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace lumo {

// Where the capture inputs take their timers from: the accelerometer poll,
// the volume restore steps, the delayed set-up and the recording's readout. The application uses the
// GUI thread's event loop (EventLoopClock); tests drive a clock by hand.
//
// Every callback runs on the clock's own thread, never inside schedule*().
class Clock {
public:
    using TimerId = uint64_t;
    using Callback = std::function<void()>;

    // Never returned by schedule*(): "no timer".
    static constexpr TimerId kNoTimer = 0;

    virtual ~Clock() = default;

    // Time since a fixed moment of the clock's choosing; never goes back.
    virtual std::chrono::milliseconds now() const = 0;

    // Runs `callback` once, `delay` from now.
    virtual TimerId scheduleAfter(std::chrono::milliseconds delay, Callback callback) = 0;
    // Runs `callback` every `interval` until cancelled.
    virtual TimerId scheduleRepeating(std::chrono::milliseconds interval, Callback callback) = 0;
    // Drops a timer; unknown, finished and kNoTimer ids are ignored. A
    // callback may cancel its own timer or any other.
    virtual void cancel(TimerId timer) = 0;
};

}  // namespace lumo
