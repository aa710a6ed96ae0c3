// Conversion speed and memory at 1920x1080: a two-view MV-HEVC movie into
// full and half side-by-side and over-under HEVC movies through the movie
// layout converter, against, in the same run, FFmpeg's command line doing
// the same (both views decoded, stacked, encoded with libx265 at the same
// preset, bit rate and frame types, sound carried) and the encoder alone
// encoding packed frames already in memory. Then a 10 s and a 60 s
// conversion, whose peak memory must not differ by more than 10%.
//
// Arguments: "speed" or "memory" runs one part only (both by default); a
// second argument, a display code (1-4), limits the speed part to that layout.
// Other work on the machine slows every figure: each is the best of a few
// rounds taken in turn, and the load average is printed. The processor time
// each spends a frame (all threads, the CLI's included) is printed too: it
// does not depend on what else runs.

#include "video/HSBSEncode.h"
#include "facade/LumoSpatialEngine.h"
#include "support/MovieProbe.h"
#include "support/StereoSourceMovies.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "codec/VideoCompressor.h"
#include "dispatch/ProcessorCount.h"
#include "movie/AssetReader.h"
#include "stage/FrameJoin.h"
#include "video/VideoDecode.h"
#include "video/VideoEncode.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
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
constexpr int kSpeedFrames = 90;
constexpr int kRounds = 2;  // each figure is the best of its rounds, taken in turn
constexpr int kShortSeconds = 10;
constexpr int kLongSeconds = 60;
constexpr int kDistinctPairs = 30;  // painted once, then repeated with new times
constexpr int kBitRate = 20000000;

constexpr const char* kConversionGoal =
    "Two-view 1080p → full and half side-by-side and over-under: at least 1.0× the FFmpeg CLI at equal "
    "encoder settings, aiming for 1.3×; and at least 0.9× the encoder's own rate on pre-decoded frames "
    "(our decode and compose hidden behind the encode). Decode, compose and encode overlap on their own threads with "
    "bounded queues.";
constexpr const char* kMemoryGoal =
    "Memory: peak resident memory of a 10 s and a 60 s conversion within 10 % of each other (pools that reuse "
    "frames; the allocator's cache counts, since it is what the user's machine pays).";

struct Layout {
    const char* name;
    int64_t hsbsCode;
    int width;
    int height;
    const char* filter;  // FFmpeg's filter graph for the same packed frame
};

const Layout kLayouts[] = {
    {"full side-by-side", 2, kWidth * 2, kHeight, "[0:v:vpos:left][0:v:vpos:right]hstack"},
    {"half side-by-side", 1, kWidth, kHeight,
     "[0:v:vpos:left]scale=960:1080[l];[0:v:vpos:right]scale=960:1080[r];[l][r]hstack"},
    {"full over-under", 4, kWidth, kHeight * 2, "[0:v:vpos:left][0:v:vpos:right]vstack"},
    {"half over-under", 3, kWidth, kHeight,
     "[0:v:vpos:left]scale=1920:540[t];[0:v:vpos:right]scale=1920:540[b];[t][b]vstack"},
};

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

// Processor seconds used so far by this process, or by its finished children.
double processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run {
    double seconds = 0;
    double processorSeconds = 0;
    size_t peakAllocatedBytes = 0;
    size_t peakResidentBytes = 0;
    bool ok = false;
};

// With `watchMemory`, a thread samples the memory in use while it runs (the
// allocator's statistics lock every heap, which costs the timed runs).
Run convert(const std::string& source, const std::string& output, const Layout& layout, bool watchMemory = false) {
    Writers writers;
    auto converter = std::make_shared<VideoDecode>();
    converter->setDelegate(&writers);
    auto setting = VideoSetting::initWithWidth(layout.width, layout.height, kFramesPerSecond, kAudioFormatMPEG4AAC, 2,
                                               44100.0f, 128000, output, 0, 0, 1, layout.hsbsCode, kVideoCodecTypeHEVC,
                                               true, kBitRate, "Lumo", "StereoShooter");
    std::promise<std::optional<Error>> outcome;
    std::optional<PeakMemory> memory;
    if (watchMemory)
        memory.emplace();
    const double processorStart = processorSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    converter->convertVideoWithAsset(Asset::assetWithPath(source), setting,
                                     [&](std::optional<Error> error, double progress) {
                                         if (error || progress >= 1.0)
                                             outcome.set_value(error);
                                     });
    const auto error = outcome.get_future().get();
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.processorSeconds = processorSeconds(RUSAGE_SELF) - processorStart;
    if (memory)
        std::tie(run.peakAllocatedBytes, run.peakResidentBytes) = memory->stop();
    run.ok = !error;
    if (error)
        std::fprintf(stderr, "conversion failed: %s\n", error->description.c_str());
    return run;
}

std::string encoderSettingsForCli() {
    // Our packed writer's encoder: its preset, the bit rate, no B-frames.
    return "-c:v libx265 -preset " + VideoCompressorSettings{}.preset + " -b:v " + std::to_string(kBitRate) +
           " -x265-params log-level=error:bframes=0 -tag:v hvc1";
}

double runCli(const std::string& source, const Layout& layout, const std::string& output, double& processor) {
    const std::string command = std::string("'") + LUMO_FFMPEG_BIN + "' -nostdin -v error -y -i '" + source +
                                "' -filter_complex '" + layout.filter + "' " + encoderSettingsForCli() +
                                " -map 0:a -c:a aac -b:a 128k '" + output + "'";
    const double processorStart = processorSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
        return -1;
    }
    processor = processorSeconds(RUSAGE_CHILDREN) - processorStart;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The first pairs of the source, decoded once and kept, left eye first.
std::vector<std::pair<PixelBufferRef, PixelBufferRef>> decodePairs(const std::string& source, int count) {
    std::vector<std::pair<PixelBufferRef, PixelBufferRef>> pairs;
    const AssetRef asset = Asset::assetWithPath(source);
    auto reader = AssetReader::assetReaderWithAsset(asset);
    if (!reader.ok())
        return pairs;
    VideoOutputSettings settings;
    settings.pixelFormat = PixelFormat::YUV420BiPlanar8;
    settings.videoLayerIds = {0, 1};
    auto output = AssetReaderTrackOutput::videoOutput(asset->tracksWithMediaType(MediaType::Video).at(0), settings);
    if (!reader.value()->addOutput(output).ok() || !reader.value()->startReading())
        return pairs;
    while (int(pairs.size()) < count) {
        auto sample = output->copyNextSampleBuffer();
        if (!sample || sample->taggedBufferGroup.size() != 2)
            break;
        // Copies: the reader's buffers go back to its pool.
        auto copy = [](const PixelBufferRef& from) {
            PixelBufferRef to = PixelBuffer::create(from->format(), from->width(), from->height());
            for (int plane = 0; plane < from->planeCount(); ++plane)
                for (int y = 0; y < from->planeHeight(plane); ++y)
                    std::memcpy(to->row(plane, y), from->row(plane, y), from->bytesPerRow(plane));
            return to;
        };
        // Left eye first, as the converter and the CLI's filter (by view
        // position) pack them: which eye is on top changes the encoder's work.
        const TaggedBufferGroup& views = sample->taggedBufferGroup;
        const size_t left = views[1].eye == StereoView::Left ? 1 : 0;
        pairs.emplace_back(copy(views[left].buffer), copy(views[1 - left].buffer));
    }
    return pairs;
}

// The encoder alone, at our packed writer's settings, on packed frames
// already in memory: the rate no conversion can beat.
double encoderOnlySeconds(const std::vector<std::pair<PixelBufferRef, PixelBufferRef>>& pairs, const Layout& layout,
                          int frames, double& processor) {
    FrameJoin join(PixelFormat::YUV420BiPlanar8, layout.width, layout.height, layout.hsbsCode <= 2);
    std::vector<PixelBufferRef> packed;
    for (const auto& [left, right] : pairs)
        packed.push_back(join.join(*left, *right));
    VideoCompressorSettings settings;
    settings.codec = VideoCodecType::HEVC;
    settings.width = layout.width;
    settings.height = layout.height;
    settings.averageBitRate = kBitRate;
    settings.framesPerSecond = kFramesPerSecond;
    auto compressor = VideoCompressor::create(settings);
    if (!compressor.ok() || packed.empty() || !packed.front())
        return -1;
    const double processorStart = processorSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i)
        if (!compressor.value()->encode(*packed[size_t(i) % packed.size()], MediaTime::make(i, kFramesPerSecond),
                                        MediaTime::make(1, kFramesPerSecond)).ok())
            return -1;
    if (!compressor.value()->flush().ok())
        return -1;
    processor = processorSeconds(RUSAGE_SELF) - processorStart;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double loadAverage() {
    std::ifstream load("/proc/loadavg");
    double oneMinute = 0;
    load >> oneMinute;
    return oneMinute;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string part = argc > 1 ? argv[1] : "";
    const bool speed = part.empty() || part == "speed";
    const bool memoryPart = part.empty() || part == "memory";
    test::TemporaryDirectory directory;
    test::SyntheticStereoCamera camera(kWidth, kHeight, kFramesPerSecond);
    std::vector<std::pair<SampleBufferRef, SampleBufferRef>> pairs;
    for (int i = 0; i < kDistinctPairs; ++i)
        pairs.push_back(camera.nextPair());
    std::printf("cores available: %d, load average at start: %.1f\n", availableProcessorCount(),
                loadAverage());

    if (speed) {
        // Two sources: one recorded through the engine as the camera makes
        // them (x265's default key frame distance: one key frame in four
        // seconds, so one decoding segment), and one with a key frame every
        // second, as many cameras write them (four segments).
        const std::string recorded = directory.file("speed.MOV");
        if (!recordSource(recorded, kSpeedFrames, pairs))
            return 1;
        const std::string everySecond = directory.file("speed-1s.MOV");
        test::SourceMovieOptions options;
        options.eyeWidth = kWidth;
        options.eyeHeight = kHeight;
        options.framesPerSecond = kFramesPerSecond;
        options.frameCount = kSpeedFrames;
        options.keyFrameInterval = kFramesPerSecond;
        options.x265Preset = "superfast";
        options.ffmpeg = LUMO_FFMPEG_BIN;
        options.x265 = LUMO_X265_BIN;
        if (const std::string failure = test::makeSourceMovie(everySecond, test::StereoLayout::TwoView, options);
            !failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            return 1;
        }
        const auto decoded = decodePairs(recorded, kDistinctPairs);
        bool met = true;
        double lowestCli = 1e9;
        const int64_t only = argc > 2 ? std::atoll(argv[2]) : 0;
        const std::pair<const char*, std::string> sources[] = {{"camera recording", recorded},
                                                               {"key frame every 1 s", everySecond}};
        for (const Layout& layout : kLayouts) {
            if (only != 0 && layout.hsbsCode != only)
                continue;
            double encoderSeconds = 1e9;
            double encoderProcessor = 1e9;
            double cliSeconds[2] = {1e9, 1e9};
            double cliProcessor[2] = {1e9, 1e9};
            double ourSeconds[2] = {1e9, 1e9};
            double ourProcessor[2] = {1e9, 1e9};
            for (int round = 0; round < kRounds; ++round) {
                double processor = 0;
                const double encoder = encoderOnlySeconds(decoded, layout, kSpeedFrames, processor);
                if (encoder <= 0)
                    return 1;
                encoderSeconds = std::min(encoderSeconds, encoder);
                encoderProcessor = std::min(encoderProcessor, processor);
                for (size_t i = 0; i < 2; ++i) {
                    const double cli = runCli(sources[i].second, layout, directory.file("reference.MOV"), processor);
                    if (cli <= 0)
                        return 1;
                    cliSeconds[i] = std::min(cliSeconds[i], cli);
                    cliProcessor[i] = std::min(cliProcessor[i], processor);
                    const Run ours = convert(sources[i].second, directory.file("ours.MOV"), layout);
                    if (!ours.ok)
                        return 1;
                    ourSeconds[i] = std::min(ourSeconds[i], ours.seconds);
                    ourProcessor[i] = std::min(ourProcessor[i], ours.processorSeconds);
                }
            }
            const double encoderRate = kSpeedFrames / encoderSeconds;
            std::printf("  %-18s %dx%d: encoder alone %.1f frames/s (%.0f ms of processor a frame)\n", layout.name,
                        layout.width, layout.height, encoderRate, 1000 * encoderProcessor / kSpeedFrames);
            for (size_t i = 0; i < 2; ++i) {
                const double ourRate = kSpeedFrames / ourSeconds[i];
                const double cliRate = kSpeedFrames / cliSeconds[i];
                const double cliRatio = ourRate / cliRate;
                const double encoderRatio = ourRate / encoderRate;
                lowestCli = std::min(lowestCli, cliRatio);
                met = met && cliRatio >= 1.0 && encoderRatio >= 0.9;
                std::printf("    %-20s ours %.1f frames/s, FFmpeg CLI %.1f frames/s: ratio to the CLI %.2f, to the "
                            "encoder alone %.2f; processor a frame: ours %.0f ms, CLI %.0f ms\n",
                            sources[i].first, ourRate, cliRate, cliRatio, encoderRatio,
                            1000 * ourProcessor[i] / kSpeedFrames, 1000 * cliProcessor[i] / kSpeedFrames);
            }
            std::fflush(stdout);
        }
        std::printf("load average after: %.1f\n", loadAverage());
        std::printf("GOAL: %s\n  -> %s (lowest ratio to the CLI %.2f; the aim of 1.3x %s)\n", kConversionGoal,
                    met ? "met" : "NOT met", lowestCli, lowestCli >= 1.3 ? "reached" : "not reached");
    }

    if (memoryPart) {
        const std::string shortSource = directory.file("short.MOV");
        const std::string longSource = directory.file("long.MOV");
        if (!recordSource(shortSource, kShortSeconds * kFramesPerSecond, pairs) ||
            !recordSource(longSource, kLongSeconds * kFramesPerSecond, pairs))
            return 1;
        pairs.clear();
        const Run shortRun = convert(shortSource, directory.file("short-sbs.MOV"), kLayouts[0], true);
        std::remove(directory.file("short-sbs.MOV").c_str());
        const Run longRun = convert(longSource, directory.file("long-sbs.MOV"), kLayouts[0], true);
        if (!shortRun.ok || !longRun.ok)
            return 1;
        const double residentRatio = double(longRun.peakResidentBytes) / double(shortRun.peakResidentBytes);
        std::printf("  peak resident memory: %d s %.0f MB, %d s %.0f MB, ratio %.2f\n", kShortSeconds,
                    shortRun.peakResidentBytes / 1048576.0, kLongSeconds, longRun.peakResidentBytes / 1048576.0,
                    residentRatio);
        std::printf("  peak allocated memory: %d s %.0f MB, %d s %.0f MB, ratio %.2f\n", kShortSeconds,
                    shortRun.peakAllocatedBytes / 1048576.0, kLongSeconds, longRun.peakAllocatedBytes / 1048576.0,
                    double(longRun.peakAllocatedBytes) / double(shortRun.peakAllocatedBytes));
        std::printf("GOAL: %s\n  -> %s\n", kMemoryGoal,
                    residentRatio <= 1.10 && residentRatio >= 1 / 1.10 ? "met" : "NOT met");
    }
    return 0;
}
