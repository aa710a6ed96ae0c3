// Turning a 4032x3024 JPEG into a stereo HEIC with the depth warp, model
// inference left out (a ready 518x392 depth map stands in for its output):
// decoding, the width cap, scaling the depth back, depth preparation, the two
// warps and alpha passes and the stereo HEIC writer. Reference in the same
// run: the x265 command-line encoder coding the two output views one after
// the other at the same quality and preset, as the stereo HEIC writer
// benchmark does. Goal: at most 1.5 times the reference's time (our image
// work costs at most half the encoding). Memory: the growth of the peak
// resident size during one conversion, against the decoded photo's size
// (4032 x 3024 x 4 bytes); goal: under 12 times (photo, depth map and its
// smoothing passes, two views before and after the alpha pass, and the
// encoder's pictures).

#include "image/ImageDestination.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "warp/DepthWarp.h"
#include "warp/PhotoLoader.h"
#include "warp/StereoHeicWriter.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 4032;
constexpr int kHeight = 3024;
constexpr int kRuns = 3;
constexpr double kTimeGoal = 1.5;
constexpr double kMemoryGoal = 12;

void writeYuv(const std::string& path, const PixelBuffer& bgra) {
    const int width = bgra.width();
    const int height = bgra.height();
    SwsContext* context = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
    sws_setColorspaceDetails(context, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> yuv(size_t(width) * height * 3 / 2);
    uint8_t* planes[4] = {yuv.data(), yuv.data() + width * height, yuv.data() + width * height * 5 / 4, nullptr};
    int strides[4] = {width, width / 2, width / 2, 0};
    const uint8_t* source[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {int(bgra.bytesPerRow()), 0, 0, 0};
    sws_scale(context, source, sourceStrides, 0, height, planes, strides);
    sws_freeContext(context);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(yuv.data()), std::streamsize(yuv.size()));
}

double best(const std::function<bool()>& run) {
    double fastest = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        if (!run())
            return -1;
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return fastest;
}

// The peak resident size in bytes (VmHWM), and its reset to the current size.
long long peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}
long long residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace

int main() {
    test::TemporaryDirectory directory;
    test::SyntheticStereoCamera camera(kWidth, kHeight, 30);
    const PixelBufferRef frame = camera.nextPair().first->imageBuffer();
    const cv::Mat bgra(kHeight, kWidth, CV_8UC4, frame->data(0), frame->bytesPerRow(0));
    cv::Mat bgr;
    cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 92});
    bgr.release();
    // The model's output stands in as a smooth 518 x 392 map.
    cv::Mat modelDepth(DepthWarp::kModelInputHeight, DepthWarp::kModelInputWidth, CV_32FC1);
    for (int y = 0; y < modelDepth.rows; ++y)
        for (int x = 0; x < modelDepth.cols; ++x)
            modelDepth.at<float>(y, x) = float(y) / modelDepth.rows * 0.7f + (x > 200 && x < 300 ? 0.3f : 0.f);

    Result<std::shared_ptr<DepthWarp>> warp = DepthWarp::create(nullptr);
    if (!warp.ok())
        return 1;
    PixelBufferRef lastLeft;
    PixelBufferRef lastRight;
    auto convert = [&] {
        Result<PixelBufferRef> photo = PhotoLoader::loadImage(jpeg);
        if (!photo.ok())
            return false;
        PixelBufferRef capped = PhotoLoader::capWidth(photo.value());
        photo.value().reset();
        cv::Mat depth;
        cv::resize(modelDepth, depth, cv::Size(capped->width(), capped->height()), 0, 0, cv::INTER_LINEAR);
        Result<std::pair<PixelBufferRef, PixelBufferRef>> views = warp.value()->renderViews(capped, depth);
        if (!views.ok())
            return false;
        lastLeft = views.value().first;
        lastRight = views.value().second;
        return StereoHeicWriter::writeStereoHEIC(lastLeft, lastRight, directory.file("warp.heic")).ok();
    };

    // Memory first, on a fresh peak.
    const long long before = residentBytes();
    resetPeak();
    if (!convert())
        return 1;
    const long long peak = peakResidentBytes();
    const double photoBytes = double(kWidth) * kHeight * 4;
    const double memoryRatio = double(peak - before) / photoBytes;

    const double ours = best(convert);
    writeYuv(directory.file("left.yuv"), *lastLeft);
    writeYuv(directory.file("right.yuv"), *lastRight);
    const HevcStillImageEncoder::Options options;
    char crf[16];
    std::snprintf(crf, sizeof crf, "%g", options.constantRateFactor);
    const double reference = best([&] {
        for (const char* eye : {"left", "right"}) {
            const std::string command =
                std::string(LUMO_X265_BIN) + " --input " + directory.file(std::string(eye) + ".yuv") +
                " --input-res " + std::to_string(lastLeft->width()) + "x" + std::to_string(lastLeft->height()) +
                " --input-csp i420 --fps 1 --frames 1 --preset " + options.preset + " --crf " + crf +
                " --profile mainstillpicture --keyint 1 --bframes 0 --rc-lookahead 0 --frame-threads 1"
                " --range full --colorprim bt709 --transfer iec61966-2-1 --colormatrix smpte170m"
                " --no-info --log-level error --no-progress -o " +
                directory.file(std::string(eye) + ".hevc");
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "the x265 CLI failed: %s\n", command.c_str());
                return false;
            }
        }
        return true;
    });
    if (ours <= 0 || reference <= 0 || peak <= 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    std::printf("depth warp, %dx%d JPEG to a %dx%d stereo HEIC (inference left out), best of %d\n", kWidth, kHeight,
                lastLeft->width(), lastLeft->height(), kRuns);
    std::printf("  x265 CLI, the two views one after the other: %.3f s\n", reference);
    std::printf("  our conversion:                              %.3f s  ratio %.2f\n", ours, ours / reference);
    std::printf("  goal: at most 1.5\u00d7 its time (our image work costs at most half the encoding) -> %s\n",
                ours / reference <= kTimeGoal ? "met" : "missed");
    std::printf("  peak memory growth: %.0f MB = %.1f x the photo's %.0f MB\n", (peak - before) / 1e6, memoryRatio,
                photoBytes / 1e6);
    std::printf("  goal: Peak memory stays under a stated multiple of the photo's size (stated: %.0f) -> %s\n", kMemoryGoal,
                memoryRatio < kMemoryGoal ? "met" : "missed");
    return 0;
}
