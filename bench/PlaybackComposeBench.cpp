// Playback composing at 1920x1080: frames a second that the playback reader
// decodes from a two-view movie and joins into full side-by-side pictures
// (display code 2), against the FFmpeg command line decoding both views of
// the same movie and stacking them side by side, in the same run.

#include "facade/LumoSpatialEngine.h"
#include "playback/SpatialPlayView.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "playback/VideoRead.h"
#include "facade/VideoSetting.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 90;

class BenchDelegate final : public VideoReadDelegate {
public:
    std::shared_ptr<SpatialPlayView> spatialPlayView() override { return view; }
    std::shared_ptr<SpatialPlayView> view = std::make_shared<SpatialPlayView>();
};

bool recordMovie(const std::string& path) {
    auto setting = VideoSetting::initWithWidth(kWidth, kHeight, 30, kAudioFormatMPEG4AAC, 2, 44100.0f, 128000, path,
                                               200, 19240, 0, 0, kVideoCodecTypeHEVC, true, 0, "Lumo",
                                               "StereoShooter");
    test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
    LumoSpatialEngine& engine = LumoSpatialEngine::shared();
    engine.prepareEncodeWithSetting(setting);
    engine.startEncode();
    for (int i = 0; i < kFrames; ++i) {
        auto [left, right] = camera.nextPair();
        engine.encodeStereoWithLeftBuffer(left, right, std::nullopt);
    }
    std::promise<std::optional<Error>> finished;
    engine.finishEncodeWithCompletionHandler([&](std::optional<Error> error) { finished.set_value(error); });
    const std::optional<Error> outcome = finished.get_future().get();
    if (outcome)
        std::fprintf(stderr, "recording failed: %s\n", outcome->description.c_str());
    return !outcome;
}

}  // namespace

int main() {
    test::TemporaryDirectory directory;
    const std::string movie = directory.file("stereo1080.MOV");
    if (!recordMovie(movie))
        return 1;

    // Reference: FFmpeg decodes both views and stacks them.
    const std::string command = std::string(LUMO_FFMPEG_BIN) + " -nostdin -loglevel error -i " + movie +
                                " -filter_complex \"[0:v:view:0][0:v:view:1]hstack\" -f null -";
    const auto cliStart = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the FFmpeg command failed: %s\n", command.c_str());
        return 1;
    }
    const double cliSeconds = std::chrono::duration<double>(Clock::now() - cliStart).count();

    // Ours: the reader's own frame step, unpaced, from load to the end.
    BenchDelegate delegate;
    auto reader = std::make_shared<VideoRead>();
    reader->setDelegate(&delegate);
    VideoRequest request;
    request.asset = Asset::assetWithPath(movie);
    request.HSBSCode = 2;
    const auto ourStart = Clock::now();
    if (!reader->loadVideoWithRequest(request)) {
        std::fprintf(stderr, "the reader could not load the movie\n");
        return 1;
    }
    while (reader->state() != VideoReadState::Paused)
        reader->playVideoBuffer();
    const double ourSeconds = std::chrono::duration<double>(Clock::now() - ourStart).count();
    const uint64_t frames = delegate.view->frameSerial();
    if (frames != uint64_t(kFrames)) {
        std::fprintf(stderr, "the reader drew %llu frames, not %d\n", static_cast<unsigned long long>(frames), kFrames);
        return 1;
    }

    const double cliRate = kFrames / cliSeconds;
    const double ourRate = kFrames / ourSeconds;
    std::printf("playback composing at %dx%d two-view to full side by side: ours %.1f frames/s, FFmpeg CLI %.1f "
                "frames/s, ratio %.2f\n",
                kWidth, kHeight, ourRate, cliRate, ourRate / cliRate);
    return 0;
}
