#pragma once

#include <functional>

namespace lumo {

// Runs work on the application's main thread, for the foundation helpers that
// deliver results there. By default work is queued to the thread of the
// QCoreApplication when one exists, and otherwise to one plain thread of the
// process named "main" (tests, tools). An application or a test may install
// its own handler.
class MainThreadExecutor {
public:
    using Handler = std::function<void(std::function<void()> work)>;

    static void post(std::function<void()> work);
    // Installs `handler`; an empty one restores the default.
    static void install(Handler handler);
};

}  // namespace lumo
