#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace lumo {

// The one queue on which the frame stage's passes run. A pass runs
// synchronously on the caller's thread; passes from different threads take
// turns, so a pass that writes a shared buffer is never interleaved with
// another. Other stages (the depth warp) run their own passes on the same
// queue through a shared CommandQueueRef. A pass may run further passes on
// the same queue from inside itself.
class CommandQueue {
public:
    explicit CommandQueue(std::string label);

    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    const std::string& label() const { return m_label; }

    // Runs `pass` alone on the queue and returns what it returns.
    template <typename Pass>
    decltype(auto) run(Pass&& pass) {
        std::lock_guard lock(m_mutex);
        return std::forward<Pass>(pass)();
    }

private:
    std::string m_label;
    std::recursive_mutex m_mutex;
};

using CommandQueueRef = std::shared_ptr<CommandQueue>;

}  // namespace lumo
