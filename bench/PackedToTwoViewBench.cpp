// Conversion speed at 1920x1080 eyes: a full side-by-side HEVC movie into a
// two-view MV-HEVC movie through the movie layout converter, against the
// x265 command-line encoder encoding the same eye pictures as two views with
// the same settings (our two-view encoder's: superfast, no B-frames, quality
// 20) from raw frames on disk, in the same run.

#include "dispatch/ProcessorCount.h"
#include "support/StereoSourceMovies.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "video/HSBSEncode.h"
#include "video/VideoDecode.h"
#include "video/VideoEncode.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFramesPerSecond = 30;
// Source movie, raw files and both rates all use this count, so the two sides are measured on the
// same 90 pairs, three seconds at 30 frames per second.
constexpr int kFrames = 90;

constexpr const char* kGoal =
    "Packed (side-by-side, over-under) → two-view: at least 0.9× the x265 CLI's multiview rate on the same frames.";

// Hands the converter its encoders. It keeps shared ownership of both and returns the same
// instance on every call.
class Writers final : public VideoDecodeDelegate {
public:
    // The return type needs its lumo:: prefix because the method name hides the type of the same
    // name inside this class.
    std::shared_ptr<lumo::VideoEncode> VideoEncode() override { return m_videoEncode; }
    std::shared_ptr<lumo::HSBSEncode> HSBSEncode() override { return m_hsbsEncode; }

private:
    std::shared_ptr<lumo::VideoEncode> m_videoEncode = std::make_shared<lumo::VideoEncode>();
    std::shared_ptr<lumo::HSBSEncode> m_hsbsEncode = std::make_shared<lumo::HSBSEncode>();
};

// One eye picture as planar 4:2:0, appended to a raw file for the x265 CLI.
void appendYuv(std::ofstream& out, const std::vector<uint8_t>& bgra) {
    // Input and output sizes are equal, so only the pixel format changes and the chroma is halved
    // in each direction.
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<uint8_t> yuv(size_t(kWidth) * kHeight * 3 / 2);
    // The three planes lie back to back in one buffer: 2,073,600 bytes of luma, then chroma planes
    // of 518,400 bytes each, starting at offsets 2,073,600 and 2,592,000. Together they fill the
    // 3,110,400 bytes allocated above.
    uint8_t* planes[4] = {yuv.data(), yuv.data() + kWidth * kHeight, yuv.data() + kWidth * kHeight * 5 / 4, nullptr};
    // The strides equal the plane widths, 1920 and 960, so no row padding ends up in the raw file.
    int strides[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
    const uint8_t* source[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {kWidth * 4, 0, 0, 0};
    sws_scale(context, source, sourceStrides, 0, kHeight, planes, strides);
    sws_freeContext(context);
    // Raw frames carry no header, so a frame's place in the file is its number; calls must come in
    // frame order.
    out.write(reinterpret_cast<const char*>(yuv.data()), std::streamsize(yuv.size()));
}

}  // namespace

int main() {
    test::TemporaryDirectory directory;
    const std::string source = directory.file("packed.MOV");
    test::SourceMovieOptions options;
    options.eyeWidth = kWidth;
    options.eyeHeight = kHeight;
    options.framesPerSecond = kFramesPerSecond;
    options.frameCount = kFrames;
    options.x265Preset = "superfast";
    options.ffmpeg = LUMO_FFMPEG_BIN;
    options.x265 = LUMO_X265_BIN;
    if (const std::string failure = test::makeSourceMovie(source, test::StereoLayout::FullSideBySide, options);
        !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }

    // Reference: the x265 CLI on the same eye pictures, as two views.
    {
        test::SyntheticStereoCamera camera(kWidth, kHeight, kFramesPerSecond);
        // The enclosing block closes all three streams, which flushes them to disk before the CLI
        // opens the files.
        std::ofstream left(directory.file("left.yuv"), std::ios::binary);
        std::ofstream right(directory.file("right.yuv"), std::ios::binary);
        for (int i = 0; i < kFrames; ++i) {
            // Both eyes take the same frame index, so the nth frame of each file forms one stereo
            // pair.
            appendYuv(left, camera.expectedBgra(StereoView::Left, i));
            appendYuv(right, camera.expectedBgra(StereoView::Right, i));
        }
        std::ofstream config(directory.file("multiview.cfg"));
        config << "--num-views 2\n--format 0\n--input " << directory.file("left.yuv") << "\n--input "
               << directory.file("right.yuv") << "\n";
    }
    const std::string command = std::string(LUMO_X265_BIN) + " --input-res " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " --fps " + std::to_string(kFramesPerSecond) +
                                " --preset superfast --bframes 0 --crf 20 --log-level error --no-progress"
                                " --multiview-config " +
                                directory.file("multiview.cfg") + " -o " + directory.file("reference.hevc");
    // The clock starts once the raw frames are on disk, so rendering and converting them is not
    // counted, while process start and file access are.
    const auto cliStart = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "the x265 CLI failed: %s\n", command.c_str());
        return 1;
    }
    const double cliSeconds = std::chrono::duration<double>(Clock::now() - cliStart).count();

    // Ours: the converter, packed full side by side (code 2) to two views.
    Writers writers;
    // Declared after the delegate, whose raw address it receives, so this pointer is released
    // before the delegate is destroyed.
    auto converter = std::make_shared<VideoDecode>();
    converter->setDelegate(&writers);
    auto setting = VideoSetting::initWithWidth(kWidth, kHeight, kFramesPerSecond, kAudioFormatMPEG4AAC, 2, 44100.0f,
                                               128000, directory.file("ours.MOV"), 0, 0, 0, 2, kVideoCodecTypeHEVC,
                                               true, 0, "Lumo", "StereoShooter");
    // Carries the callback's final result to the main thread, which blocks on the future; an empty
    // optional means success.
    std::promise<std::optional<Error>> outcome;
    const auto ourStart = Clock::now();
    converter->convertVideoWithAsset(Asset::assetWithPath(source), setting,
                                     [&](std::optional<Error> error, double progress) {
                                         // Progress such as 0.5 without an error is passed over,
                                         // while an error ends the wait at any progress.
                                         if (error || progress >= 1.0)
                                             outcome.set_value(error);
                                     });
    if (const auto error = outcome.get_future().get()) {
        std::fprintf(stderr, "conversion failed: %s\n", error->description.c_str());
        return 1;
    }
    // This span covers reading and decoding the packed movie as well as encoding, whereas the CLI
    // starts from raw frames.
    const double ourSeconds = std::chrono::duration<double>(Clock::now() - ourStart).count();

    // A frame here is a left and right pair: 90 pairs in 3 seconds make 30 pairs per second.
    const double cliRate = kFrames / cliSeconds;
    const double ourRate = kFrames / ourSeconds;
    std::printf("packed full side-by-side to two-view at %dx%d per eye on %d cores: ours %.1f pairs/s, x265 CLI "
                "multiview %.1f pairs/s, ratio %.2f\n",
                kWidth, kHeight, availableProcessorCount(), ourRate, cliRate, ourRate / cliRate);
    // With the CLI at 30 pairs per second, 28 gives 0.93 and meets the goal, while 26 gives 0.87
    // and misses it.
    std::printf("GOAL: %s\n  -> %s\n", kGoal, ourRate / cliRate >= 0.9 ? "met" : "NOT met");
    // A missed goal shows only in the printed text; the exit code is 1 just when the source movie,
    // the CLI or the conversion fails.
    return 0;
}
