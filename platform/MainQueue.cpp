/*
 * Hands out one process-wide executor under a mutex, creating a SerialQueue named "main" on demand
 * unless install has supplied another one.
 */
#include "MainQueue.h"

#include <mutex>

namespace lumo {

namespace {

std::mutex g_mutex;
std::shared_ptr<Executor> g_executor;

}  // namespace

Executor& MainQueue::shared() {
    std::lock_guard lock(g_mutex);
    if (!g_executor)
        g_executor = std::make_shared<SerialQueue>("main");
    return *g_executor;
}

void MainQueue::install(std::shared_ptr<Executor> executor) {
    std::lock_guard lock(g_mutex);
    g_executor = std::move(executor);
}

}  // namespace lumo
