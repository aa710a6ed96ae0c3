#pragma once

#include <functional>

namespace lumo {

// Runs work later on the GUI thread (the Qt application's main event loop),
// from any thread. Screen models and permission completions hop through it.
class MainThread {
public:
    // Queues `work`; it runs once the event loop gets to it, never inside
    // this call. Without an application object the work is dropped.
    static void post(std::function<void()> work);
    static bool isCurrent();
};

}  // namespace lumo
