/*
 * Makes each test movie the first time its path is asked for. The path sits in a function-local
 * static filled by a lambda, so later calls return the same file without encoding again, and a
 * failed attempt is remembered as an empty path, not retried. All the files share one temporary
 * directory that lives until the program exits.
 */
#include "transcoding/player/PlayerTestMovies.h"

#include "engine/playback/VideoReadTestMovie.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <mutex>

namespace lumo::test {
namespace {

TemporaryDirectory& folder() {
    static TemporaryDirectory directory;
    return directory;
}

// An empty error means success. Otherwise the reason goes to stderr and the empty result lets the
// calling test stop at its own check of the path.
std::string made(const std::string& path, const std::string& error) {
    if (error.empty())
        return path;
    std::fprintf(stderr, "could not make %s: %s\n", path.c_str(), error.c_str());
    return {};
}

}  // namespace

std::string PlayerTestMovies::twoView() {
    static const std::string path = [] {
        const std::string file = folder().file("two-view.MOV");
        PlaybackMovieOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.framesPerSecond = kFramesPerSecond;
        options.frames = kFrames;
        options.toneStartSeconds = 0;
        return made(file, recordPlaybackMovie(file, options));
    }();
    return path;
}

std::string PlayerTestMovies::packed() {
    static const std::string path = [] {
        const std::string file = folder().file("packed.mov");
        SourceMovieOptions options;
        options.eyeWidth = kWidth;
        options.eyeHeight = kHeight;
        options.framesPerSecond = kFramesPerSecond;
        options.frameCount = kFrames;
        return made(file, makeSourceMovie(file, StereoLayout::HalfSideBySide, options));
    }();
    return path;
}

std::string PlayerTestMovies::plain() {
    static const std::string path = [] {
        // One camera's pictures, encoded as an ordinary 2D movie.
        const std::string raw = folder().file("plain.bgra");
        {
            // The enclosing block closes the stream, so all 30 frames of 320 * 240 * 4 bytes are
            // flushed before ffmpeg opens the file.
            std::ofstream out(raw, std::ios::binary);
            SyntheticStereoCamera camera(kWidth, kHeight, kFramesPerSecond, PixelFormat::BGRA32);
            for (int i = 0; i < kFrames; ++i) {
                const PixelBufferRef left = camera.nextPair().first->imageBuffer();
                // Written row by row, 1280 bytes each, because rows in the pixel buffer may be
                // padded beyond the picture's width.
                for (int y = 0; y < kHeight; ++y)
                    out.write(reinterpret_cast<const char*>(left->row(0, y)), std::streamsize(kWidth) * 4);
            }
        }
        const std::string file = folder().file("plain.mp4");
        // Raw video has no header, so the pixel format, size and rate must be given before the
        // input and match what was written above.
        const std::string command = defaultFfmpegPath() + " -v error -y -f rawvideo -pix_fmt bgra -s " +
                                    std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r " +
                                    std::to_string(kFramesPerSecond) + " -i '" + raw +
                                    "' -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + file + "'";
        const bool encoded = std::system(command.c_str()) == 0;
        // The raw frames are removed whether or not the encoding worked.
        std::filesystem::remove(raw);
        return made(file, encoded ? "" : "ffmpeg failed");
    }();
    return path;
}

}  // namespace lumo::test
