#pragma once

#include "media/Error.h"
#include "movie/FFmpegHandles.h"

#include <cstdint>
#include <string>

namespace lumo {

// Opens a movie on the local disk for demuxing. The name is always a path:
// only FFmpeg's file protocol may be used, so a picked file called
// "http://host/x.mov" or "concat:a|b" is looked for on disk and nothing is
// fetched from elsewhere, and references inside the file cannot reach the
// network either. Probing reads a bounded amount of the file.
class LocalMovieInput {
public:
    LocalMovieInput() = delete;

    static constexpr int64_t kProbeSizeBytes = 5'000'000;
    static constexpr int64_t kAnalyzeDurationMicroseconds = 5'000'000;

    // InvalidInput when the file is not a movie FFmpeg reads, Io when it
    // cannot be read. With findStreamInfo false, the container's own
    // description is all there is (enough for QuickTime and MP4).
    static Result<InputFormatContextPtr> open(const std::string& path, bool findStreamInfo = true);
};

}  // namespace lumo
