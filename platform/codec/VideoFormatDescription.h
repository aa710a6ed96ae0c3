#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumo {

// What a decoder needs to know of a compressed video track before its first
// sample: the codec, the coded size and the codec's configuration record
// (for HEVC the hvcC record, with the second layer's parameter sets for a
// two-view track). With no configuration, the parameter sets travel in the
// samples themselves (Annex B start codes).
struct VideoFormatDescription {
    std::string codecType;  // four-character code: "hvc1", "hev1", "avc1"
    int width = 0;
    int height = 0;
    std::vector<uint8_t> configuration;
};

}  // namespace lumo
