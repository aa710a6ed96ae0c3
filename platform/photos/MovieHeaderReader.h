#pragma once

#include "media/Error.h"

#include <cstdint>
#include <string>

namespace lumo {

// What a QuickTime or MP4 file's movie box says of its first video track,
// read without touching the media data: a movie of any size costs a few
// small reads (the top-level boxes are skipped by their sizes).
struct MovieHeader {
    bool hasVideo = false;
    int width = 0;  // the track header's presentation size
    int height = 0;
    int64_t durationMs = 0;
    // A video track holds two views: its HEVC sample entry carries a
    // layered configuration (lhvC), or its parameter sets announce two or
    // more layers, the same test the asset layer applies.
    bool twoView = false;
};

class MovieHeaderReader {
public:
    MovieHeaderReader() = delete;

    // The largest movie box read (the index of a long movie stays well below).
    static constexpr uint64_t kMaxMovieBoxBytes = 64ull << 20;

    // InvalidInput when the file has no readable movie box, or is no
    // regular file (a FIFO is refused, never waited on).
    static Result<MovieHeader> read(const std::string& path);
    // The same from an open file of `fileSize` bytes (`path` names it in
    // errors); nothing is read past `fileSize`.
    static Result<MovieHeader> read(int fd, uint64_t fileSize, const std::string& path);
};

}  // namespace lumo
