// Conversion speed and memory at 1920x1080: a two-view MV-HEVC movie into a
// full side-by-side HEVC movie through the movie layout converter, against
// FFmpeg's command line doing the same (both views decoded, stacked side by
// side, encoded with libx265 at the same preset and bit rate, sound carried)
// in the same run. Goals: at least 0.8 of FFmpeg's frame rate, and a peak
// memory that does not grow with the movie's length (a short and a long
// movie peak within 10% of each other).

#include "video/HSBSEncode.h"
#include "facade/LumoSpatialEngine.h"
#include "support/MovieProbe.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "codec/VideoCompressor.h"
#include "video/VideoDecode.h"
#include "video/VideoEncode.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace lumo;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFramesPerSecond = 30;
constexpr int kShortFrames = 40;
constexpr int kLongFrames = 120;
constexpr int kDistinctPairs = 30;  // painted once, then repeated with new times
constexpr int kBitRate = 20000000;

class Writers final : public VideoDecodeDelegate {
public:
    std::shared_ptr<lumo::VideoEncode> VideoEncode() override { return m_videoEncode; }
    std::shared_ptr<lumo::HSBSEncode> HSBSEncode() override { return m_hsbsEncode; }

private:
    std::shared_ptr<lumo::VideoEncode> m_videoEncode = std::make_shared<lumo::VideoEncode>();
    std::shared_ptr<lumo::HSBSEncode> m_hsbsEncode = std::make_shared<lumo::HSBSEncode>();
};

// Resident memory of this process now, in bytes.
size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

// Bytes handed out by the allocator and not yet given back: what the
// process holds, whatever the allocator keeps cached for reuse (resident
// memory also counts freed frame buffers glibc keeps in its heaps).
size_t allocatedBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The highest memory seen while it runs: allocated and resident.
class PeakMemory {
public:
    PeakMemory() : m_thread([this] {
        while (!m_stop) {
            sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }) {}
    std::pair<size_t, size_t> stop() {
        m_stop = true;
        m_thread.join();
        sample();
        return {m_allocated, m_resident};
    }

private:
    void sample() {
        m_allocated = std::max<size_t>(m_allocated, allocatedBytes());
        m_resident = std::max<size_t>(m_resident, residentBytes());
    }
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_allocated{0};
    std::atomic<size_t> m_resident{0};
    std::thread m_thread;
};

// A two-view movie recorded through the engine, as the camera makes them.
bool recordSource(const std::string& path, int frames, const std::vector<std::pair<SampleBufferRef, SampleBufferRef>>& pairs) {
    LumoSpatialEngine& engine = LumoSpatialEngine::shared();
    auto setting = VideoSetting::initWithWidth(kWidth, kHeight, kFramesPerSecond, kAudioFormatMPEG4AAC, 2, 44100.0f,
                                               128000, path, 200, 19240, 0, 0, kVideoCodecTypeHEVC, true, 0, "Lumo",
                                               "StereoShooter");
    engine.prepareEncodeWithSetting(setting);
    engine.startEncode();
    const auto sound = test::makeSineAudio(double(frames) / kFramesPerSecond, 44100, 2, 440,
                                           MediaTime::make(1000LL * 44100, 44100), AudioData::SampleFormat::Int16);
    for (int i = 0; i < frames; ++i) {
        const auto& [left, right] = pairs[size_t(i % kDistinctPairs)];
        SampleTiming timing = left->timing();
        timing.presentationTimeStamp = MediaTime::make(1000LL * kFramesPerSecond + i, kFramesPerSecond);
        engine.encodeStereoWithLeftBuffer(left->copyWithTiming(timing), right->copyWithTiming(timing), std::nullopt);
        if (i == 0) {
            engine.dataQueue().sync([] {});
            for (const SampleBufferRef& buffer : sound)
                engine.encodeStereoWithAudioBuffer(buffer);
        }
        // The encoder takes frames in real time; do not run far ahead of it.
        if (i % 8 == 7)
            engine.dataQueue().sync([] {});
    }
    std::promise<std::optional<Error>> finished;
    engine.finishEncodeWithCompletionHandler([&](std::optional<Error> error) { finished.set_value(error); });
    const auto outcome = finished.get_future().get();
    if (outcome)
        std::fprintf(stderr, "recording the source failed: %s\n", outcome->description.c_str());
    return !outcome;
}

struct Run {
    double seconds = 0;
    size_t peakAllocatedBytes = 0;
    size_t peakResidentBytes = 0;
    bool ok = false;
};

Run convert(const std::string& source, const std::string& output) {
    Writers writers;
    auto converter = std::make_shared<VideoDecode>();
    converter->setDelegate(&writers);
    auto setting = VideoSetting::initWithWidth(kWidth * 2, kHeight, kFramesPerSecond, kAudioFormatMPEG4AAC, 2, 44100.0f,
                                               128000, output, 0, 0, 1, 2, kVideoCodecTypeHEVC, true, kBitRate, "Lumo",
                                               "StereoShooter");
    std::promise<std::optional<Error>> outcome;
    PeakMemory memory;
    const auto start = Clock::now();
    converter->convertVideoWithAsset(Asset::assetWithPath(source), setting,
                                     [&](std::optional<Error> error, double progress) {
                                         if (error || progress >= 1.0)
                                             outcome.set_value(error);
                                     });
    const auto error = outcome.get_future().get();
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::tie(run.peakAllocatedBytes, run.peakResidentBytes) = memory.stop();
    run.ok = !error;
    if (error)
        std::fprintf(stderr, "conversion failed: %s\n", error->description.c_str());
    return run;
}

}  // namespace

int main() {
    test::TemporaryDirectory directory;
    test::SyntheticStereoCamera camera(kWidth, kHeight, kFramesPerSecond);
    std::vector<std::pair<SampleBufferRef, SampleBufferRef>> pairs;
    for (int i = 0; i < kDistinctPairs; ++i)
        pairs.push_back(camera.nextPair());
    const std::string shortSource = directory.file("short.MOV");
    const std::string longSource = directory.file("long.MOV");
    if (!recordSource(shortSource, kShortFrames, pairs) || !recordSource(longSource, kLongFrames, pairs))
        return 1;
    pairs.clear();

    // Reference: FFmpeg's command line, same preset and bit rate, same run.
    const std::string preset = VideoCompressorSettings{}.preset;
    const std::string command = std::string("'") + LUMO_FFMPEG_BIN + "' -v error -y -i '" + longSource +
                                "' -filter_complex '[0:v:view:0][0:v:view:1]hstack' -c:v libx265 -preset " + preset +
                                " -b:v " + std::to_string(kBitRate) + " -x265-params log-level=error -tag:v hvc1" +
                                " -map 0:a -c:a aac -b:a 128k '" + directory.file("reference.MOV") + "'";
    const auto referenceStart = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
        return 1;
    }
    const double referenceSeconds = std::chrono::duration<double>(Clock::now() - referenceStart).count();

    // Ours: the short movie, then the long one (the one timed).
    const Run shortRun = convert(shortSource, directory.file("short-sbs.MOV"));
    const Run longRun = convert(longSource, directory.file("long-sbs.MOV"));
    if (!shortRun.ok || !longRun.ok)
        return 1;

    const double ourRate = kLongFrames / longRun.seconds;
    const double referenceRate = kLongFrames / referenceSeconds;
    std::printf("two-view to full side-by-side at %dx%d (libx265 %s, %d bit/s): ours %.1f frames/s, ffmpeg %.1f frames/s, "
                "ratio %.2f (goal >= 0.80)\n",
                kWidth, kHeight, preset.c_str(), kBitRate, ourRate, referenceRate, ourRate / referenceRate);
    std::printf("peak allocated memory: %d frames %.0f MB, %d frames %.0f MB, ratio %.2f (goal <= 1.10)\n",
                kShortFrames, shortRun.peakAllocatedBytes / 1048576.0, kLongFrames,
                longRun.peakAllocatedBytes / 1048576.0,
                double(longRun.peakAllocatedBytes) / double(shortRun.peakAllocatedBytes));
    std::printf("peak resident memory: %d frames %.0f MB, %d frames %.0f MB (includes what the allocator keeps cached)\n",
                kShortFrames, shortRun.peakResidentBytes / 1048576.0, kLongFrames,
                longRun.peakResidentBytes / 1048576.0);
    return 0;
}
