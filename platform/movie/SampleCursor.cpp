/*
 * Moves an index through a shared sample table, by count or by time. Every move leaves the index
 * inside the table, which lets currentSample read without a check; the table must hold at least
 * one sample.
 */
#include "movie/SampleCursor.h"

#include <algorithm>

namespace lumo {

SampleCursor::SampleCursor(std::shared_ptr<const SampleTable> table, size_t index)
    : m_table(std::move(table)), m_index(std::min(index, m_table->samples.size() - 1)) {}

int64_t SampleCursor::stepInDecodeOrderByCount(int64_t count) {
    const int64_t last = int64_t(m_table->samples.size()) - 1;
    // With 10 samples and the index at 7, a count of 5 stops at 9 and returns 2.
    const int64_t target = std::clamp(int64_t(m_index) + count, int64_t(0), last);
    const int64_t moved = target - int64_t(m_index);
    m_index = size_t(target);
    return moved;
}

bool SampleCursor::stepByPresentationTime(MediaTime delta) {
    const MediaTime now = presentationTimeStamp();
    if (!now.isNumeric() || !delta.isNumeric())
        return false;
    const MediaTime target = now + delta;
    // The sample on show at the target: the latest start at or before it
    // (forward), the earliest start at or after it (backward).
    const bool forward = delta >= MediaTime::zero();
    size_t best = m_index;
    // The table is in decode order, so every row is looked at. With starts 0, 120, 40, 80 and a
    // step of 90 from 0, 120 is too late, 40 is taken, then 80 replaces it.
    for (size_t i = 0; i < m_table->samples.size(); ++i) {
        const MediaTime start = m_table->samples[i].presentationTimeStamp;
        if (!start.isNumeric())
            continue;
        const MediaTime bestStart = m_table->samples[best].presentationTimeStamp;
        if (forward && start <= target && start > bestStart)
            best = i;
        else if (!forward && start >= target && start < bestStart)
            best = i;
    }
    const bool moved = best != m_index;
    m_index = best;
    return moved;
}

int SampleCursor::compareInDecodeOrder(const SampleCursor& other) const {
    return m_index < other.m_index ? -1 : m_index > other.m_index ? 1 : 0;
}

}  // namespace lumo
