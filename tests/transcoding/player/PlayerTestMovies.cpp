#include "transcoding/player/PlayerTestMovies.h"

#include "engine/playback/VideoReadTestMovie.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace lumo::test {
namespace {

TemporaryDirectory& folder() {
    static TemporaryDirectory directory;
    return directory;
}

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
        const std::string file = folder().file("plain.mp4");
        const std::string command = defaultFfmpegPath() +
                                    " -v error -y -f lavfi -i testsrc2=size=320x240:rate=30 -frames:v 30"
                                    " -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + file + "'";
        return made(file, std::system(command.c_str()) == 0 ? "" : "ffmpeg failed");
    }();
    return path;
}

}  // namespace lumo::test
