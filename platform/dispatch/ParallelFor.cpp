/*
 * Divides an index range among the calling thread and short-lived helper threads, then joins them.
 * The first exception caught in any range is held until the join and rethrown on the caller.
 */
#include "dispatch/ParallelFor.h"

#include "dispatch/ProcessorCount.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace lumo {

int parallelForThreadCount() {
    return std::min(availableProcessorCount(), kParallelForMaximumThreads);
}

void parallelFor(int count, int minimumPerRange, const std::function<void(int begin, int end)>& body) {
    if (count <= 0)
        return;
    const int perRange = std::max(minimumPerRange, 1);
    // With count 10 and minimumPerRange 3, 10 / 3 gives 3 ranges if that many threads are allowed:
    // [0,3), [3,6) and [6,10).
    const int ranges = std::clamp(count / perRange, 1, parallelForThreadCount());
    if (ranges == 1) {
        body(0, count);
        return;
    }

    std::mutex errorMutex;
    std::exception_ptr firstError;
    auto runRange = [&](int index) {
        // Multiplied in 64 bits, since count * index can overflow an int.
        const int begin = int(int64_t(count) * index / ranges);
        const int end = int(int64_t(count) * (index + 1) / ranges);
        try {
            body(begin, end);
        } catch (...) {
            // An exception leaving a helper thread would terminate the process, so it is stored
            // instead.
            std::lock_guard lock(errorMutex);
            if (!firstError)
                firstError = std::current_exception();
        }
    };

    std::vector<std::thread> helpers;
    helpers.reserve(size_t(ranges - 1));
    for (int index = 1; index < ranges; ++index)
        helpers.emplace_back(runRange, index);
    runRange(0);
    for (std::thread& helper : helpers)
        helper.join();
    if (firstError)
        std::rethrow_exception(firstError);
}

}  // namespace lumo
