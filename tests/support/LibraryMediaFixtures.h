#pragma once

// Small real media files for the photo library's tests: a stereo HEIC pair,
// a JPEG, a two-view (MV-HEVC) movie and a 2D movie. The movies are made
// once per process (x265 and FFmpeg's command-line tools) and copied.

#include "support/StereoSourceMovies.h"

#include <string>

namespace lumo::test {

enum class LibraryFixture { StereoHeic, Jpeg, TwoViewMovie, FlatMovie };

const char* fixtureName(LibraryFixture fixture);
// Writes the fixture at `path`; an empty string on success, else what failed.
// The tool paths default to those the calling test target was built with.
std::string writeLibraryFixture(LibraryFixture fixture, const std::string& path,
                                const std::string& ffmpeg = defaultFfmpegPath(),
                                const std::string& x265 = defaultX265Path());
// The fixture's size in pixels.
int fixtureWidth(LibraryFixture fixture);
int fixtureHeight(LibraryFixture fixture);

// A file's bytes; empty when it cannot be read.
std::string readFileBytes(const std::string& path);

}  // namespace lumo::test
