// Playback composing at 1920x1080: frames a second that the playback reader
// decodes from a two-view movie and composes for every display code (0 first
// view, 1 half and 2 full side by side, 3 half and 4 full over-under), eyes
// in order and swapped, against the FFmpeg command line decoding both views
// of the same movie and stacking them side by side, in the same run. The
// view takes 4:2:0 frames as the screen item's does. Then
// paced playback at the movie's 30 frames a second: the share of the frames
// due that were shown (the goal is for 2 cores: run it under
// `taskset -c 0,1`).

#include "facade/LumoSpatialEngine.h"
#include "dispatch/ProcessorCount.h"
#include "playback/SpatialPlayView.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "playback/VideoRead.h"
#include "movie/SegmentedVideoReader.h"
#include "facade/VideoSetting.h"

#include <algorithm>
#include <sys/resource.h>

#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <future>
#include <string>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

// Processor seconds used so far by this process (every thread) or by the
// children it has waited for.
double processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 90;
constexpr int kRounds = 3;  // each figure is the best of its rounds, taken in turn

constexpr const char* kPlaybackGoal =
    "Playback: every display code (0–4), eye swap on and off, at 1080p two-view composes at least 1.0× FFmpeg's "
    "decode + hstack rate; paced playback at 30 fps on 2 cores shows at least 97 % of the frames due. Keep frames in "
    "YUV as long as possible; hand the picture to Qt Quick in a form its scene graph converts (a `QVideoFrame` in a "
    "YUV format through `QVideoSink`, or a texture per plane with a conversion shader) rather than converting on the "
    "CPU, where that serves.";

class BenchDelegate final : public VideoReadDelegate {
public:
    BenchDelegate() {
        // As the screen item's view: 4:2:0 frames go to the screen as they are.
        view->setTakesYCbCrFrames(true);
    }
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
    // Processor time a frame, the lowest seen: unlike the rates, it hardly
    // depends on what else runs on the machine.
    double cliProcessor = 1e9;
    double composeProcessor[5][2];
    for (auto& row : composeProcessor)
        row[0] = row[1] = 1e9;
    auto cliRate = [&]() -> double {
        const auto start = Clock::now();
        const double processorBefore = processorSeconds(RUSAGE_CHILDREN);
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "the FFmpeg command failed: %s\n", command.c_str());
            return -1;
        }
        cliProcessor = std::min(cliProcessor, (processorSeconds(RUSAGE_CHILDREN) - processorBefore) / kFrames);
        return kFrames / std::chrono::duration<double>(Clock::now() - start).count();
    };
    // For reference: our decoding alone, both views in 4:2:0 as playback
    // asks for them, nothing composed (what the compose figures stand on).
    int segments = 0;
    auto decodeRate = [&]() -> double {
        const AssetRef asset = Asset::assetWithPath(movie);
        const std::vector<AssetTrack> tracks = asset->tracksWithMediaType(MediaType::Video);
        if (tracks.empty())
            return -1;
        SegmentedVideoReader::Settings settings;
        settings.video.pixelFormat = PixelFormat::YUV420BiPlanar8;
        settings.video.videoLayerIds = {0, 1};
        const auto start = Clock::now();
        auto made = SegmentedVideoReader::create(asset, tracks.front(), settings);
        if (!made.ok() || !made.value()->startReading())
            return -1;
        int decoded = 0;
        while (made.value()->copyNextSampleBuffer())
            ++decoded;
        segments = made.value()->segmentCount();
        return decoded / std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Ours: the reader's own frame step, unpaced, from load to the end.
    auto composeRate = [&](int64_t code, bool inverse) -> double {
        BenchDelegate delegate;
        auto reader = std::make_shared<VideoRead>();
        reader->setDelegate(&delegate);
        VideoRequest request;
        request.asset = Asset::assetWithPath(movie);
        request.HSBSCode = code;
        request.inverse = inverse;
        const auto start = Clock::now();
        const double processorBefore = processorSeconds(RUSAGE_SELF);
        if (!reader->loadVideoWithRequest(request)) {
            std::fprintf(stderr, "the reader could not load the movie\n");
            return -1;
        }
        while (reader->state() != VideoReadState::Paused)
            reader->playVideoBuffer();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        reader->stopReader();
        double& processor = composeProcessor[code][inverse ? 1 : 0];
        processor = std::min(processor, (processorSeconds(RUSAGE_SELF) - processorBefore) / kFrames);
        const uint64_t frames = delegate.view->frameSerial();
        if (frames != uint64_t(kFrames)) {
            std::fprintf(stderr, "the reader drew %llu frames, not %d\n", static_cast<unsigned long long>(frames),
                         kFrames);
            return -1;
        }
        return kFrames / seconds;
    };

    // Other work on the machine slows every figure: each is the best of its
    // rounds, taken in turn, reference and ours alike.
    double loads[1] = {0};
    getloadavg(loads, 1);
    std::printf("cores available: %d, load average at start: %.1f\n", availableProcessorCount(), loads[0]);
    double bestCli = 0;
    double bestDecode = 0;
    double bestCompose[5][2] = {};
    for (int round = 0; round < kRounds; ++round) {
        const double cli = cliRate();
        const double decode = decodeRate();
        if (cli < 0 || decode < 0)
            return 1;
        bestCli = std::max(bestCli, cli);
        bestDecode = std::max(bestDecode, decode);
        for (int64_t code = 0; code <= 4; ++code)
            for (int inverse = 0; inverse < 2; ++inverse) {
                const double rate = composeRate(code, inverse != 0);
                if (rate < 0)
                    return 1;
                bestCompose[code][inverse] = std::max(bestCompose[code][inverse], rate);
            }
    }
    std::printf("FFmpeg CLI decode + hstack: %.1f frames/s (best of %d), %.1f ms of processor a frame\n", bestCli,
                kRounds, cliProcessor * 1000);
    std::printf("  our decoding alone (%d segments): %.1f frames/s, ratio %.2f\n", segments, bestDecode,
                bestDecode / bestCli);
    double lowest = 1e9;
    for (int64_t code = 0; code <= 4; ++code)
        for (int inverse = 0; inverse < 2; ++inverse) {
            const double rate = bestCompose[code][inverse];
            lowest = std::min(lowest, rate / bestCli);
            std::printf("  display code %lld, eyes %s: ours %.1f frames/s, ratio %.2f; %.1f ms of processor a frame\n",
                        static_cast<long long>(code), inverse ? "swapped" : "in order", rate, rate / bestCli,
                        composeProcessor[code][inverse] * 1000);
        }

    // Paced: played by the reader's own timer in real time.
    double lowestShown = 1.0;
    for (int64_t code = 0; code <= 4; ++code) {
        BenchDelegate delegate;
        auto reader = std::make_shared<VideoRead>();
        reader->setDelegate(&delegate);
        VideoRequest request;
        request.asset = Asset::assetWithPath(movie);
        request.HSBSCode = code;
        if (!reader->loadVideoWithRequest(request))
            return 1;
        const uint64_t before = delegate.view->frameSerial();
        reader->startReader();
        const auto deadline = Clock::now() + std::chrono::seconds(kFrames / 30 + 3);
        while (reader->state() == VideoReadState::Playing && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const uint64_t shown = delegate.view->frameSerial() - before + 1;  // the first one drawn by the load
        reader->stopReader();
        const double share = double(shown) / kFrames;
        lowestShown = std::min(lowestShown, share);
        std::printf("  paced, display code %lld: %llu of %d frames shown (%.1f %%)\n", static_cast<long long>(code),
                    static_cast<unsigned long long>(shown), kFrames, share * 100);
    }
    const bool twoCores = availableProcessorCount() <= 2;
    std::printf("GOAL: %s\n  -> compose %s (lowest ratio %.2f); paced %s (lowest %.1f %% on %d cores%s)\n",
                kPlaybackGoal, lowest >= 1.0 ? "met" : "NOT met", lowest,
                lowestShown >= 0.97 ? "met" : "NOT met", lowestShown * 100, availableProcessorCount(),
                twoCores ? "" : "; the goal is for 2 cores: run under taskset -c 0,1");
    return 0;
}
