/*
 * Looks an output up in the graph's list of outputs; an empty list gives false.
 */
#include "camera/CaptureGraph.h"

#include <algorithm>

namespace lumo {

bool CaptureGraph::has(CaptureOutput output) const {
    return std::find(outputs.begin(), outputs.end(), output) != outputs.end();
}

}  // namespace lumo
