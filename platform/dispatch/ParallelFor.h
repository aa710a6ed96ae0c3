#pragma once

#include <functional>

namespace lumo {

// How many threads parallelFor uses at most: the processors this process may
// run on, capped at kParallelForMaximumThreads.
constexpr int kParallelForMaximumThreads = 8;
int parallelForThreadCount();

// Splits [0, count) into contiguous ranges and runs body(begin, end) for each,
// the caller's thread taking one range and helper threads the others; returns
// when every range is done. No range is shorter than minimumPerRange items
// (so small jobs stay on the caller's thread) and at most
// parallelForThreadCount() ranges run. An exception thrown by the body is
// rethrown here once every range has finished.
void parallelFor(int count, int minimumPerRange, const std::function<void(int begin, int end)>& body);

}  // namespace lumo
