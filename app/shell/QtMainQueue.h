#pragma once

#include "dispatch/SerialQueue.h"

namespace lumo {

// The main queue of the running application: work posted from any thread
// runs on the GUI thread's event loop, in the order it was posted (delayed
// work when its time has come). Work posted while no application object
// exists, or after it has gone, is dropped.
class QtMainQueue final : public Executor {
public:
    void async(std::function<void()> work) override;
    void asyncAfter(std::chrono::milliseconds delay, std::function<void()> work) override;
};

}  // namespace lumo
