#pragma once

#include "dispatch/SerialQueue.h"

#include <memory>

namespace lumo {

// The application's main queue. The application installs one that posts to
// its GUI event loop; until then (and in tests) a plain serial queue named
// "main" plays the part.
class MainQueue {
public:
    static Executor& shared();
    static void install(std::shared_ptr<Executor> executor);
};

}  // namespace lumo
