#pragma once

#include <cstdint>

namespace lumo {

// Bounds a HEIF reader checks before it allocates or descends: a hostile
// file declares huge counts and sizes that its bytes cannot back.
//
// Use one HeifParseLimits for one file: the entries every box creates
// (items, extents, associations, references, NAL units, child boxes) are
// counted against maxEntriesPerFile across all the boxes read with it.
struct HeifParseLimits {
    int maxDepth = 16;                 // nesting of boxes
    uint32_t maxEntries = 4096;        // items, properties, associations, extents, group members
    uint64_t maxPayloadBytes = 1ull << 20;  // payload of one box read into memory (mdat excepted)
    uint32_t maxImageDimension = 16384;     // ispe width or height
    uint64_t maxEntriesPerFile = 1ull << 18;  // all the entries of all boxes together

    // Entries created so far against maxEntriesPerFile.
    mutable uint64_t entriesCreated = 0;
};

}  // namespace lumo
