// A step of the code under test held where a hook of its runs (a library's
// opening on a disk spinning up, an encoder's rename on a slow disk), until
// the test lets it go or the hang's bound passes.
#pragma once

#include "support/HangBound.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace lumo::test {

class HeldGate {
public:
    // What the hook runs: it says it is there, then waits to be let go.
    std::function<void()> waiter() const {
        return [state = m_state] {
            std::unique_lock lock(state->mutex);
            state->entered = true;
            state->changed.notify_all();
            if (!state->changed.wait_for(lock, kHang, [&] { return state->released; }))
                state->gaveUp = true;
        };
    }
    bool entered() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->entered;
    }
    // Waits, up to the hang's bound, until the hook holds its step.
    bool waitUntilEntered() const {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, kHang, [&] { return m_state->entered; });
    }
    // Whether the hold still stands (it was not given up at the hang's bound).
    bool holding() const {
        std::lock_guard lock(m_state->mutex);
        return !m_state->released && !m_state->gaveUp;
    }
    void release() {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        bool gaveUp = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace lumo::test
