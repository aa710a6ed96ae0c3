#pragma once

// Source movies for conversion tests and benchmarks, made without our own
// writers: the x265 command-line encoder (two-view MV-HEVC or one packed
// view) and FFmpeg's command-line muxer, from pictures painted by
// SyntheticStereoCamera, with a sound track whose tone starts at a known
// time so that audio and video can be lined up afterwards.

#include "media/PixelBuffer.h"
#include "support/SyntheticStereoCamera.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumo::test {

// Our FFmpeg build's command-line tools, from what the build tells this
// target (test targets know ffmpeg, benchmarks x265; the two sit side by side).
inline std::filesystem::path mediaToolFolder() {
#if defined(LUMO_FFMPEG_BIN)
    return std::filesystem::path(LUMO_FFMPEG_BIN).parent_path();
#elif defined(LUMO_X265_BIN)
    return std::filesystem::path(LUMO_X265_BIN).parent_path();
#else
    return {};
#endif
}
inline std::string defaultFfmpegPath() { return (mediaToolFolder() / "ffmpeg").string(); }
inline std::string defaultX265Path() { return (mediaToolFolder() / "x265").string(); }

// The layouts a movie can have, by the engine's layout codes.
enum class StereoLayout { TwoView = 0, HalfSideBySide = 1, FullSideBySide = 2, HalfOverUnder = 3, FullOverUnder = 4 };

const char* layoutName(StereoLayout layout);
// Frame size of a layout for eyes of eyeWidth x eyeHeight (the view size for two-view).
int frameWidth(StereoLayout layout, int eyeWidth);
int frameHeight(StereoLayout layout, int eyeHeight);
// Where one eye sits in a packed frame of the layout (left/top is the first part).
struct Region {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
Region eyeRegion(StereoLayout layout, int frameWidth, int frameHeight, bool firstPart);

// Resamples a region of a tightly packed BGRA image to width x height (bilinear).
std::vector<uint8_t> resampleBgra(const std::vector<uint8_t>& bgra, int width, int height, Region region,
                                  int outputWidth, int outputHeight);

struct SourceMovieOptions {
    int eyeWidth = 320;
    int eyeHeight = 240;
    int framesPerSecond = 30;
    int frameCount = 30;
    double toneOnsetSeconds = 0.5;  // silence before, a 440 Hz tone after; < 0: no sound track
    bool faststart = false;         // the index before the samples
    std::string x265Preset = "ultrafast";
    int bFrames = 0;           // B-frames between reference frames (packed movies only)
    int keyFrameInterval = 0;  // > 0: a key frame exactly every so many frames (open GOPs); 0: x265's choice
    std::string ffmpeg = defaultFfmpegPath();
    std::string x265 = defaultX265Path();
};

// Writes a two-view (MV-HEVC) or packed movie at `path` (.mov or .mp4):
// eye pictures from SyntheticStereoCamera frame 0, 1, ...; the left eye is
// view 0 of a two-view movie (x265 names it so) and the first part of a
// packed one. Returns an empty string on success, else what failed.
std::string makeSourceMovie(const std::string& path, StereoLayout layout, const SourceMovieOptions& options);

// A 16-bit stereo WAV: silence, then a 440 Hz tone from `onsetSeconds`.
bool writeToneWav(const std::string& path, double seconds, double onsetSeconds, int sampleRate);

// Where a tone first rises above `threshold` in decoded interleaved audio, in
// seconds from the first sample; < 0 when it never does.
double toneOnsetSeconds(const std::vector<float>& interleaved, int channels, int sampleRate, double threshold = 0.1);

}  // namespace lumo::test
