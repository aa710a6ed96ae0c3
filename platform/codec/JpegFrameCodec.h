#pragma once

#include "media/Error.h"
#include "media/PixelBuffer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumo {

// Camera frames as JPEG pictures, quick enough to keep up with a camera on a
// CPU (libjpeg-turbo): a recording's frames wait in this form until its movie
// is made. 8-bit 4:2:0 frames ('420v') go in and come back as they were
// sampled (no colour conversion, the video range kept); BGRA frames are
// converted on the way in and back. 10-bit frames are not supported.
class JpegFrameCodec {
public:
    static constexpr int kDefaultQuality = 88;

    // Unsupported for a 10-bit frame; Codec when libjpeg fails.
    static Result<std::vector<uint8_t>> compress(const PixelBuffer& frame, int quality = kDefaultQuality);
    // The same into `output`, whose first bytes (as many as returned) are
    // the JPEG. It is grown when the JPEG does not fit and never shrunk, so
    // that a caller compressing frame after frame into the same one writes
    // into memory it already has. Once `stop` (when given) is set, the
    // picture is given up within a band of rows: Cancelled.
    static Result<size_t> compress(const PixelBuffer& frame, int quality, std::vector<uint8_t>& output,
                                   const std::atomic<bool>* stop = nullptr);
    // A frame of `format` (YUV420BiPlanar8 or BGRA32) from `compress`'s bytes.
    // Corrupt fails with Codec, a picture of another size with InvalidInput.
    static Result<PixelBufferRef> decompress(const uint8_t* data, size_t size, PixelFormat format, int width,
                                             int height);
};

}  // namespace lumo
