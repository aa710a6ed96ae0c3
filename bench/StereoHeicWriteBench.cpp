// Writing a 4032x3024 stereo HEIC: seconds for our writer (colour
// conversion, two x265 still-image encodes, HEIF boxes, file) and for the
// whole capture entry point (frame stage, copies, writer), each against a
// reference in the same run: the x265 command-line encoder coding the same
// two pictures, one after the other, at the same quality and preset (the
// work heif-enc would do; heif-enc itself is not available here). Goal: the
// writer within 1.1 of the reference's time, so that everything around the
// encoder costs under 10%.

#include "image/ImageDestination.h"
#include "photo/ImageEncode.h"
#include "stage/MetalHandle.h"
#include "support/PhotoFixtures.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

// Both sides are even, so 4:2:0 chroma halves exactly to 2016x1512.
constexpr int kWidth = 4032;
constexpr int kHeight = 3024;
constexpr int kRuns = 3;

// The same full-range BT.601 4:2:0 our encoder feeds x265.
void writeYuv(const std::string& path, const PixelBuffer& bgra) {
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    // Both ranges are 1, meaning full range on input and output. Without this call swscale would
    // write limited-range YUV, which would contradict the `--range full` given to the x265
    // command. The last three values leave the picture alone: brightness 0, and contrast and
    // saturation 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(context, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> yuv(size_t(kWidth) * kHeight * 3 / 2);
    // The planes lie back to back: Y takes 12,192,768 bytes, U starts there, and V starts at
    // 15,240,960, with 3,048,192 bytes for each chroma plane. The products are computed in int;
    // the largest, width x height x 5, is 60,963,840 and fits.
    uint8_t* planes[4] = {yuv.data(), yuv.data() + kWidth * kHeight, yuv.data() + kWidth * kHeight * 5 / 4, nullptr};
    // Rows carry no padding, because the raw file has no header and its reader finds each plane
    // from the picture size alone.
    int strides[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
    const uint8_t* source[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {int(bgra.bytesPerRow()), 0, 0, 0};
    sws_scale(context, source, sourceStrides, 0, kHeight, planes, strides);
    sws_freeContext(context);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(yuv.data()), std::streamsize(yuv.size()));
}

// The best of a few runs, in seconds.
double best(const std::function<bool()>& run) {
    // The minimum is kept because other load on the machine can only lengthen a run.
    double fastest = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        // One failed run ends the series and gives -1, which main tells apart from a real time by
        // its sign.
        if (!run())
            return -1;
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return fastest;
}

}  // namespace

int main() {
    test::TemporaryDirectory directory;
    test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
    auto [leftFrame, rightFrame] = camera.nextPair();
    const PixelBufferRef left = leftFrame->imageBuffer();
    const PixelBufferRef right = rightFrame->imageBuffer();
    // The conversion to YUV happens before any timing, so the reference pays for reading the files
    // but not for colour conversion, while the writer's time includes its own.
    writeYuv(directory.file("left.yuv"), *left);
    writeYuv(directory.file("right.yuv"), *right);

    const HevcStillImageEncoder::Options options;  // what ImageDestination uses by default
    char crf[16];
    std::snprintf(crf, sizeof crf, "%g", options.constantRateFactor);
    const double reference = best([&] {
        for (const char* eye : {"left", "right"}) {
            // Quality and preset come from the same options object as the printed heading. The
            // matrix smpte170m has the BT.601 coefficients used in writeYuv. Process start and
            // file output count towards the time.
            const std::string command =
                std::string(LUMO_X265_BIN) + " --input " + directory.file(std::string(eye) + ".yuv") +
                " --input-res " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                " --input-csp i420 --fps 1 --frames 1 --preset " + options.preset + " --crf " + crf +
                " --profile mainstillpicture --keyint 1 --bframes 0 --rc-lookahead 0 --frame-threads 1"
                " --range full --colorprim bt709 --transfer iec61966-2-1 --colormatrix smpte170m"
                " --no-info --log-level error --no-progress -o " +
                directory.file(std::string(eye) + ".hevc");
            // The call waits for the encoder to exit, so the right eye starts only after the left
            // is done.
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "the x265 CLI failed: %s\n", command.c_str());
                return false;
            }
        }
        return true;
    });

    // The destination is created and destroyed inside the lambda, so each run also times its setup
    // and teardown and writes the same path again.
    const double writer = best([&] {
        auto destination = ImageDestination::create(directory.file("writer.heic"), "public.heic", 2);
        if (!destination.ok())
            return false;
        destination.value()->setProperties(test::stereoPairContainer());
        destination.value()->addImage(Image(left), {});
        destination.value()->addImage(Image(right), {});
        return destination.value()->finalize().ok();
    });

    // Built outside the timed lambda and shared by its runs, so their construction is not
    // measured.
    MetalHandle stage;
    ImageEncode encode(stage);
    const double entryPoint = best([&] {
        auto setting = std::make_shared<ImageSetting>();
        setting->outURL = directory.file("entry.heic");
        setting->outType = "public.heic";
        setting->width = kWidth;
        setting->height = kHeight;
        setting->appleMake = "Lumo";
        setting->appleModel = "StereoShooter";
        setting->version = "1.0.0";
        // The flag is read as soon as the call returns, so the completion handler must have run by
        // then. If it has not, the run counts as failed.
        bool written = false;
        encode.encodeStereoImageWithLeftBuffer(leftFrame, rightFrame, setting,
                                               [&](std::optional<Error> error) { written = !error; });
        return written;
    });

    // A failure in one series does not stop the later ones; it is caught here, before the
    // reference is used as a divisor.
    if (reference <= 0 || writer <= 0 || entryPoint <= 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("stereo HEIC %dx%d, preset %s, CRF %s, best of %d\n", kWidth, kHeight, options.preset.c_str(), crf,
                kRuns);
    std::printf("  x265 CLI, two pictures one after the other: %.3f s\n", reference);
    std::printf("  our writer (ImageDestination):               %.3f s  ratio %.2f\n", writer, writer / reference);
    std::printf("  capture entry point (left/right buffers):    %.3f s  ratio %.2f\n", entryPoint,
                entryPoint / reference);
    // The unrounded ratio is compared, so 1.104 prints as 1.10 above and still counts as missed. A
    // missed goal leaves the exit status at 0.
    std::printf("  goal: writer ratio <= 1.10 -> %s\n", writer / reference <= 1.10 ? "met" : "missed");
    return 0;
}
