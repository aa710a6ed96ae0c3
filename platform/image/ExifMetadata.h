#pragma once

#include "media/Error.h"
#include "image/ImageProperties.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumo {

// Exif as image files store it (a TIFF structure: "MM" or "II", IFD0 and
// the Exif IFD), to and from the properties of an image. IFD0 holds the
// make, model, software and orientation; the Exif IFD the entries of the
// Exif dictionary and our maker note (StereoMakerNote) with the stereo
// values. Reading keeps every readable entry of the Exif IFD (by its Exif
// name, or "0x" and its number when it has none we know); writing keeps the
// entries of the tag table only.
class ExifMetadata {
public:
    static constexpr size_t kMaxBytes = 1 << 20;

    // Big-endian TIFF bytes. `pair` adds the stereo pair's own values to
    // the maker note.
    static std::vector<uint8_t> encode(const ImageProperties& properties, const ImageContainerGroup* pair = nullptr);

    struct Decoded {
        ImageProperties properties;  // tiff, orientation, exif, group, makerApple
        std::optional<int64_t> pairDisparityAdjustment;
    };
    // InvalidInput for bytes that are not a readable TIFF structure.
    static Result<Decoded> decode(std::span<const uint8_t> tiff);
};

}  // namespace lumo
