#pragma once

// Small test movies made with FFmpeg's command-line tool from pictures painted
// in the test: any size, rate, codec tag, display rotation or colour tags.

#include "support/StereoSourceMovies.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lumo::test {

struct RawVideoMovieOptions {
    int width = 64;
    int height = 64;
    std::string frameRate = "30";  // as FFmpeg reads a rate: "30", "30000/1001"
    int frameCount = 2;
    // "libx264" or "libx265".
    std::string encoder = "libx264";
    // The sample-entry tag: "avc1", "hvc1", "hev1"; empty for the muxer's choice.
    std::string tag;
    // Counter-clockwise degrees stored in the track's display matrix; 0 for none.
    int displayRotation = 0;
    // Extra output options, e.g. {"-color_trc", "smpte2084"}.
    std::vector<std::string> outputOptions;
    // Paints frame `index` (BGRA, width * 4 bytes a row); mid grey when empty.
    std::function<void(int index, std::vector<uint8_t>& bgra)> paint;
    // Filled in the test's own translation unit, which knows where our FFmpeg is.
    std::string ffmpeg = defaultFfmpegPath();
};

// Writes the movie at `path` (.mov or .mp4). Returns an empty string on
// success, else what failed.
std::string makeRawVideoMovie(const std::string& path, const RawVideoMovieOptions& options);

}  // namespace lumo::test
