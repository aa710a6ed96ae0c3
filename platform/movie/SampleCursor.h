#pragma once

#include "media/MediaTime.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumo {

// Where one compressed sample of a track lies in its file, as the track's
// sample table lists it.
struct SampleLocation {
    int64_t offset = 0;
    int64_t size = 0;
    MediaTime presentationTimeStamp = MediaTime::invalid();
    MediaTime decodeTimeStamp = MediaTime::invalid();
    MediaTime duration = MediaTime::invalid();
    bool isKeyFrame = false;
};

// The samples of one track in decode order.
struct SampleTable {
    int trackID = 0;
    std::vector<SampleLocation> samples;
};

// A position on one sample of a track, which can be stepped through the
// track in decode order (sample by sample) or in presentation order (by
// time). A cursor is a value: copies step on their own.
class SampleCursor {
public:
    SampleCursor(std::shared_ptr<const SampleTable> table, size_t index);

    int trackID() const { return m_table->trackID; }
    const SampleLocation& currentSample() const { return m_table->samples[m_index]; }
    MediaTime presentationTimeStamp() const { return currentSample().presentationTimeStamp; }
    MediaTime decodeTimeStamp() const { return currentSample().decodeTimeStamp; }

    // Moves `count` samples on (back for a negative count) in decode order,
    // stopping at the first or last sample. Returns the samples moved.
    int64_t stepInDecodeOrderByCount(int64_t count);
    // Moves to the sample shown at the current sample's time plus `delta`
    // (the last one that starts by then), stopping at the ends. Returns
    // whether the cursor moved.
    bool stepByPresentationTime(MediaTime delta);

    // Negative, zero or positive as this cursor's sample comes before, is,
    // or comes after the other's in decode order (same track).
    int compareInDecodeOrder(const SampleCursor& other) const;

private:
    std::shared_ptr<const SampleTable> m_table;
    size_t m_index;
};

}  // namespace lumo
