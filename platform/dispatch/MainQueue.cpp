#include "dispatch/MainQueue.h"

#include <mutex>

namespace lumo {

namespace {

std::mutex g_mutex;

// Lives as long as the process: work still queued when the process exits is
// dropped with it, rather than joined during static destruction, when the
// objects it would touch may already be gone.
std::shared_ptr<Executor>& executorSlot() {
    static auto* slot = new std::shared_ptr<Executor>();
    return *slot;
}

}  // namespace

Executor& MainQueue::shared() {
    std::lock_guard lock(g_mutex);
    std::shared_ptr<Executor>& executor = executorSlot();
    if (!executor)
        executor = std::make_shared<SerialQueue>("main");
    return *executor;
}

void MainQueue::install(std::shared_ptr<Executor> executor) {
    std::lock_guard lock(g_mutex);
    executorSlot() = std::move(executor);
}

}  // namespace lumo
