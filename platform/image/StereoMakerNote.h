#pragma once

#include "image/ImageProperties.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumo {

// Our Exif maker note: the values of a stereo photo that neither HEIF nor
// Exif has a field for (the eye and group of the image, the camera
// baseline, the disparity adjustments, the camera maker's entries). It is
// plain text after a signature, one "key=value" line each, so other tools
// can show it:
//
//   Lumo stereo
//   eye=left
//   index=0,1
//   baseline=19240
//   disparity=200
//   pairDisparity=-390
//   maker.54=5048
class StereoMakerNote {
public:
    static constexpr const char* kSignature = "Lumo stereo\n";
    static constexpr size_t kMaxBytes = 64 * 1024;

    struct Values {
        std::optional<ImageGroupMembership> group;
        std::optional<int64_t> pairDisparityAdjustment;  // of the stereo pair as a whole
        std::map<std::string, double> makerApple;

        bool empty() const { return !group && !pairDisparityAdjustment && makerApple.empty(); }
    };

    static std::vector<uint8_t> encode(const Values& values);
    // Nothing when the bytes are not our note (another maker's, or damaged).
    static std::optional<Values> decode(std::span<const uint8_t> bytes);
};

}  // namespace lumo
