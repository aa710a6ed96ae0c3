#pragma once

#include "media/Error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumo {

// A small upright picture of a movie's first frame, BGRA, rows packed.
struct MovieThumbnail {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;  // width * 4 bytes a row
};

// Makes thumbnails from the first frame of a movie's first video track: the
// frame is decoded (the base view of a two-view movie), scaled down with
// libswscale to fit within the size asked for (never up), and turned upright
// by the track's display matrix. Frames larger than the decoder's cap are
// refused before any picture memory is allocated.
class MovieThumbnailGenerator {
public:
    MovieThumbnailGenerator() = delete;

    // Width times height of the largest frame decoded (8192 x 8192).
    static constexpr int64_t kMaxDecodedPixels = int64_t(8192) * 8192;

    // InvalidInput for a file without a readable video track or with a
    // frame over the cap; Codec when no frame decodes.
    static Result<MovieThumbnail> firstFrame(const std::string& path, int maxWidth, int maxHeight);
};

}  // namespace lumo
