#pragma once

#include "media/Error.h"
#include "media/PixelBuffer.h"

#include <cstdint>
#include <span>

namespace lumo {

// Turns the encoded photo given to the depth warp into an upright BGRA
// picture no wider than kMaxWidth. Hostile input is refused before decoding:
// more than kMaxFileBytes, or a JPEG or PNG whose header declares more than
// kMaxPixels (HEIC files are held to the image reader's own pixel limit).
class PhotoLoader {
public:
    static constexpr size_t kMaxFileBytes = size_t(256) << 20;
    static constexpr uint64_t kMaxPixels = uint64_t(100) << 20;
    static constexpr int kMaxWidth = 3840;

    PhotoLoader() = delete;

    // Decodes (HEIC, JPEG, PNG) with the picture's orientation applied.
    // InvalidInput for bytes that are not such an image or are too large.
    static Result<PixelBufferRef> loadImage(std::span<const uint8_t> data);

    // A picture wider than kMaxWidth scaled by s = kMaxWidth / width and cut
    // to kMaxWidth x floor(s * height / 2) * 2; narrower ones unchanged.
    static PixelBufferRef capWidth(const PixelBufferRef& picture);

    // The width and height a JPEG or PNG header declares; (0, 0) when the
    // bytes are neither or the header cannot be read.
    static std::pair<uint32_t, uint32_t> declaredSize(std::span<const uint8_t> data);
};

}  // namespace lumo
