/*
 * Installs a RecordingCapacity whose measure function counts itself in m_begun, then blocks at
 * m_gate until end() or the test releases it.
 */
#include "capture/support/HeldCapacityMeasure.h"

namespace lumo::test {

HeldCapacityMeasure::HeldCapacityMeasure(const QString& storePath, double pairs4K, double pairs1080, Start start)
    : m_store(storePath),
      m_capacity(std::make_shared<RecordingCapacity>(
          m_store, [wait = m_gate.waiter(), begun = m_begun, pairs4K, pairs1080](int width, int) {
              ++*begun;
              wait();
              return width > 1920 ? pairs4K : pairs1080;
          })) {
    if (start == Start::inBackground)
        m_capacity->measureInBackground();
    RecordingCapacity::install(m_capacity);
}

HeldCapacityMeasure::~HeldCapacityMeasure() { end(); }

void HeldCapacityMeasure::end() {
    // The gate opens first: dropping the capacity while its measure still waits there would hang.
    m_gate.release();
    // A capacity installed since by someone else stays in place.
    if (RecordingCapacity::installed() == m_capacity.get())
        RecordingCapacity::install(nullptr);
    m_capacity.reset();
}

}  // namespace lumo::test
