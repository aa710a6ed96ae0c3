/*
 * Names the queue; passes run through the header's run() template.
 */
#include "dispatch/CommandQueue.h"

namespace lumo {

CommandQueue::CommandQueue(std::string label) : m_label(std::move(label)) {}

}  // namespace lumo
