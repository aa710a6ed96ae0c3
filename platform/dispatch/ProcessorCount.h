#pragma once

namespace lumo {

// The processors this process may run on: the machine's, narrowed by its
// affinity (taskset, a container's CPU set). At least 1.
int availableProcessorCount();

}  // namespace lumo
