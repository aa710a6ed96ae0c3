// Movie layout conversion, read back with FFmpeg: every source layout to
// every target layout it can become, with and without swapped eyes, from
// sources made by our recorder and, independently, by the x265 and ffmpeg
// command-line tools. Each eye of the synthetic camera has its own pattern
// and frame counter, so every output is checked eye by eye and frame by
// frame, with its size, codec, bit rate, stereo boxes and sound.

#include "support/HangBound.h"
#include "video/HSBSEncode.h"
#include "facade/LumoSpatialEngine.h"
#include "support/MovieProbe.h"
#include "facade/SpatialEngineError.h"
#include "support/StereoSourceMovies.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "video/VideoDecode.h"
#include "video/VideoEncode.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <numbers>
#include <regex>
#include <set>

namespace {

using namespace lumo;
using namespace std::chrono_literals;
using test::StereoLayout;

// Eye size and frame rate are shared by the sources, the conversions and the painted reference
// pictures, so a change here moves all of them together.
constexpr int kEyeWidth = 320;
constexpr int kEyeHeight = 240;
constexpr int kFramesPerSecond = 20;
constexpr int kFrameCount = 20;  // one second
// Set well inside the one-second movie; the conversion checks find this moment again in the output
// to see that sound and picture kept step.
constexpr double kToneOnsetSeconds = 0.5;
// Written through makeSetting() and read back from the two-view outputs' stereo box; 63500
// micrometres are 63.5 mm.
constexpr int kBaselineMicrometers = 63500;
constexpr int kDisparityAdjustment = 150;

// The engine's two writers, lent to the converter as the facade lends them.
class TestWriters final : public VideoDecodeDelegate {
public:
    // Hands out the same writer on each call, so successive conversions through one TestWriters
    // use the same two writers. Inside this class the method hides the class of the same name,
    // which is why the types are written with lumo::.
    std::shared_ptr<lumo::VideoEncode> VideoEncode() override { return m_videoEncode; }
    std::shared_ptr<lumo::HSBSEncode> HSBSEncode() override { return m_hsbsEncode; }

private:
    std::shared_ptr<lumo::VideoEncode> m_videoEncode = std::make_shared<lumo::VideoEncode>();
    std::shared_ptr<lumo::HSBSEncode> m_hsbsEncode = std::make_shared<lumo::HSBSEncode>();
};

// What a conversion told its handler.
class HandlerLog {
public:
    // The callback keeps a plain pointer to this log, so the log is declared before the converter
    // and outlives it. Reports may arrive on other threads than the test's, which reads them, so
    // m_mutex stands between the two.
    VideoDecode::Handler handler() {
        return [this](std::optional<Error> error, double progress) {
            // Linux thread names take at most 16 bytes with the terminator, so the buffer has
            // room. The name has to be read here, on the calling thread.
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard lock(m_mutex);
            // An error ends the conversion at whatever progress it carries; without one, 1.0 or
            // more means success. Everything else is counted as progress, so a second ending of
            // either sort shows up in m_outcomes.
            const bool final = error || progress >= 1.0;
            if (!final) {
                m_progress.push_back(progress);
                m_progressThreads.insert(name);
                if (m_onProgress)
                    m_onProgress(progress);
            } else {
                m_outcomes.push_back(error);
                m_finalProgress = progress;
            }
            m_changed.notify_all();
        };
    }
    void onProgress(std::function<void(double)> callback) {
        std::lock_guard lock(m_mutex);
        m_onProgress = std::move(callback);
    }
    // Waits for the outcome; false when none came within the limit (by
    // default, when only a hang has kept it away).
    bool waitForOutcome(std::chrono::milliseconds limit = test::kHang) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return !m_outcomes.empty(); });
    }
    // Also returns true once an outcome has come: a conversion that ended early would otherwise be
    // waited for until the limit. A true result therefore does not prove that the progress was
    // reached.
    bool waitForProgress(double atLeast, std::chrono::milliseconds limit = test::kHang) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            return !m_outcomes.empty() || (!m_progress.empty() && m_progress.back() >= atLeast);
        });
    }
    std::vector<std::optional<Error>> outcomes() {
        std::lock_guard lock(m_mutex);
        return m_outcomes;
    }
    std::vector<double> progress() {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }
    std::set<std::string> progressThreads() {
        std::lock_guard lock(m_mutex);
        return m_progressThreads;
    }
    double finalProgress() {
        std::lock_guard lock(m_mutex);
        return m_finalProgress;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<double> m_progress;
    std::set<std::string> m_progressThreads;
    std::vector<std::optional<Error>> m_outcomes;
    // -1 means no outcome yet, which keeps it apart from the 0.0 of a cancelled conversion.
    double m_finalProgress = -1;
    std::function<void(double)> m_onProgress;
};

// Fills in what the conversions share: frame rate, AAC stereo sound, disparity, baseline and maker
// tags. Callers vary size, codes, codec and rate, and may still change fields before the setting
// is used.
std::shared_ptr<VideoSetting> makeSetting(const std::string& path, int width, int height, int64_t handleCode,
                                          int64_t hsbsCode, const char* codec, int bitRate) {
    auto setting = VideoSetting::initWithWidth(width, height, kFramesPerSecond, kAudioFormatMPEG4AAC, 2, 44100.0f,
                                               128000, path, kDisparityAdjustment, kBaselineMicrometers, handleCode,
                                               hsbsCode, codec, true, bitRate, "Lumo", "StereoShooter");
    return setting;
}

// Int16 stereo buffers on the camera clock: silence, then a 440 Hz tone.
std::vector<SampleBufferRef> makeToneBuffers(double startSeconds, double seconds, double onsetSeconds) {
    std::vector<SampleBufferRef> buffers;
    constexpr int kRate = 44100;
    constexpr int kFramesPerBuffer = 1024;
    // Counts are in samples per channel. One second is 44100 of them: 43 buffers of 1024 make
    // 44032, and the last buffer holds the other 68.
    const int64_t total = int64_t(seconds * kRate);
    const int64_t start = int64_t(std::llround(startSeconds * kRate));
    for (int64_t first = 0; first < total; first += kFramesPerBuffer) {
        auto audio = std::make_shared<AudioData>();
        audio->sampleFormat = AudioData::SampleFormat::Int16;
        audio->channelCount = 2;
        audio->sampleRate = kRate;
        audio->frameCount = std::min<int64_t>(kFramesPerBuffer, total - first);
        audio->bytes.resize(size_t(audio->frameCount) * 4);
        auto* samples = reinterpret_cast<int16_t*>(audio->bytes.data());
        for (int64_t i = 0; i < audio->frameCount; ++i) {
            // Measured from the first sample, not from the camera clock, so the onset has the same
            // meaning whatever startSeconds is.
            const double t = double(first + i) / kRate;
            // The sine begins at phase zero at the onset, and half amplitude gives peaks near
            // 16384 of 32767.
            const double value = t >= onsetSeconds ? 0.5 * std::sin(2 * std::numbers::pi * 440 * (t - onsetSeconds)) : 0;
            samples[i * 2] = samples[i * 2 + 1] = int16_t(std::lround(value * 32767));
        }
        SampleTiming timing;
        // With the sample rate as timescale the stamps are exact, so buffers join without gaps or
        // overlaps: start, start + 1024, start + 2048.
        timing.presentationTimeStamp = MediaTime::make(start + first, kRate);
        timing.duration = MediaTime::make(audio->frameCount, kRate);
        buffers.push_back(SampleBuffer::makeWithAudio(audio, timing));
    }
    return buffers;
}

// A two-view movie recorded through the engine facade, as the camera does.
std::string recordTwoViewMovie(const std::string& path, int frames) {
    // Returns an empty string on success and the reason otherwise, the form makeSourceMovie() uses
    // too, so SourceMovies treats both alike.
    LumoSpatialEngine& engine = LumoSpatialEngine::shared();
    auto setting = makeSetting(path, kEyeWidth, kEyeHeight, 0, 0, kVideoCodecTypeHEVC, 0);
    test::SyntheticStereoCamera camera(kEyeWidth, kEyeHeight, kFramesPerSecond);
    // Stamped from the camera's own clock start and 0.2 s longer than the pictures, so that the
    // sound does not run out before the last frame.
    const auto audio = makeToneBuffers(camera.clockStartSeconds, double(frames) / kFramesPerSecond + 0.2,
                                       kToneOnsetSeconds);
    engine.prepareEncodeWithSetting(setting);
    engine.startEncode();
    for (int i = 0; i < frames; ++i) {
        auto [left, right] = camera.nextPair();
        engine.encodeStereoWithLeftBuffer(left, right, std::nullopt);
        if (i == 0) {
            // Waits out whatever is already on the data queue, so the sound is sent after the
            // first pair's work there.
            engine.dataQueue().sync([] {});
            for (const SampleBufferRef& buffer : audio)
                engine.encodeStereoWithAudioBuffer(buffer);
        }
    }
    std::promise<std::optional<Error>> finished;
    engine.finishEncodeWithCompletionHandler([&](std::optional<Error> error) { finished.set_value(error); });
    auto future = finished.get_future();
    if (future.wait_for(test::kHang) != std::future_status::ready)
        return "the recording never finished";
    const auto outcome = future.get();
    return outcome ? outcome->description : std::string();
}

// Where the sources come from.
enum class Source {
    RecorderTwoView,
    ToolsTwoView,
    ToolsHalfSideBySide,
    ToolsFullSideBySide,
    ToolsHalfOverUnder,
    ToolsFullOverUnder,
};

StereoLayout layoutOf(Source source) {
    switch (source) {
    case Source::RecorderTwoView:
    case Source::ToolsTwoView: return StereoLayout::TwoView;
    case Source::ToolsHalfSideBySide: return StereoLayout::HalfSideBySide;
    case Source::ToolsFullSideBySide: return StereoLayout::FullSideBySide;
    case Source::ToolsHalfOverUnder: return StereoLayout::HalfOverUnder;
    case Source::ToolsFullOverUnder: return StereoLayout::FullOverUnder;
    }
    return StereoLayout::TwoView;
}

// These names go into file names and into the generated test names, so they must differ from each
// other and hold only letters, digits or underscores.
const char* sourceName(Source source) {
    switch (source) {
    case Source::RecorderTwoView: return "RecordedTwoView";
    case Source::ToolsTwoView: return "X265TwoView";
    case Source::ToolsHalfSideBySide: return "X265HalfSideBySide";
    case Source::ToolsFullSideBySide: return "X265FullSideBySide";
    case Source::ToolsHalfOverUnder: return "X265HalfOverUnder";
    case Source::ToolsFullOverUnder: return "X265FullOverUnder";
    }
    return "?";
}

bool isSideBySide(StereoLayout layout) {
    return layout == StereoLayout::HalfSideBySide || layout == StereoLayout::FullSideBySide;
}

// The sources every test in this file converts, each made once.
class SourceMovies {
public:
    static SourceMovies& shared() {
        static SourceMovies sources;  // its folder goes when the tests end
        return sources;
    }
    // Makes a source on first request and returns the cached path after that. The lock is held
    // while the movie is made, so a second caller waits for the finished file instead of starting
    // the same one.
    std::string path(Source source, int frameCount = kFrameCount) {
        std::lock_guard lock(m_mutex);
        auto found = m_paths.find({source, frameCount});
        if (found != m_paths.end())
            return found->second;
        // The frame count is part of the name, so the 20-frame and 40-frame movies of one source
        // lie side by side, as X265TwoView-20.mov and X265TwoView-40.mov.
        const std::string file =
            m_directory.file(std::string(sourceName(source)) + "-" + std::to_string(frameCount) + ".mov");
        std::string failure;
        if (source == Source::RecorderTwoView) {
            failure = recordTwoViewMovie(file, frameCount);
        } else {
            test::SourceMovieOptions options;
            options.eyeWidth = kEyeWidth;
            options.eyeHeight = kEyeHeight;
            options.frameCount = frameCount;
            options.framesPerSecond = kFramesPerSecond;
            options.toneOnsetSeconds = kToneOnsetSeconds;
            // Several key frames: a two-view source decodes in several segments at once.
            options.keyFrameInterval = 7;
            failure = test::makeSourceMovie(file, layoutOf(source), options);
        }
        // An EXPECT, as a function that returns a value cannot use ASSERT. The path is stored even
        // after a failure, so the same source is not tried again and its later users fail on the
        // bad file.
        EXPECT_EQ(failure, "") << "making the " << sourceName(source) << " source";
        return m_paths.emplace(std::pair{source, frameCount}, file).first->second;
    }
    // A file for a test's own fixture, in the sources' folder.
    std::string file(const std::string& name) { return m_directory.file(name); }

private:
    std::mutex m_mutex;
    test::TemporaryDirectory m_directory;
    std::map<std::pair<Source, int>, std::string> m_paths;
};

// One conversion run to its end.
struct ConversionRun {
    std::shared_ptr<VideoSetting> setting;
    std::vector<std::optional<Error>> outcomes;
    std::vector<double> progress;
    std::set<std::string> progressThreads;
    double finalProgress = -1;
};

ConversionRun runConversion(const std::string& source, std::shared_ptr<VideoSetting> setting) {
    HandlerLog log;  // outlives the converter, whose end may still call it
    // The converter gets only a pointer to the writers, so they are declared before it and
    // destroyed after it.
    TestWriters writers;
    auto converter = std::make_shared<VideoDecode>();
    converter->setDelegate(&writers);
    converter->convertVideoWithAsset(Asset::assetWithPath(source), setting, log.handler());
    ConversionRun run;
    run.setting = setting;
    if (!log.waitForOutcome())
        ADD_FAILURE() << "the conversion never ended";
    // Time for a second outcome to show up, were there one.
    std::this_thread::sleep_for(20ms);
    run.outcomes = log.outcomes();
    run.progress = log.progress();
    run.progressThreads = log.progressThreads();
    run.finalProgress = log.finalProgress();
    converter.reset();
    return run;
}

// Files left in a folder besides the ones named.
std::vector<std::string> strayFiles(const std::filesystem::path& folder, const std::set<std::string>& expected) {
    // Looks at the folder itself and not into subfolders. Leftovers of any name count, temporary
    // files beside the movie included.
    std::vector<std::string> stray;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (!expected.count(entry.path().filename().string()))
            stray.push_back(entry.path().filename().string());
    return stray;
}

// Average video bit rate from the sample sizes of the first track.
double videoBitRate(const std::string& path, double seconds) {
    // The offsets count from the box's content: version and flags in the first four bytes, a
    // common sample size at 4, the sample count at 8 and the size table from 12. The first track
    // has to be the video one.
    const auto stsz = test::readBox(path, "moov/trak[0]/mdia/minf/stbl/stsz");
    if (!stsz || stsz->size() < 12 || seconds <= 0)
        return 0;
    const uint32_t fixedSize = test::readU32(*stsz, 4);
    const uint32_t count = test::readU32(*stsz, 8);
    // A nonzero common size settles the sum here; with zero the table has one size per sample, and
    // the loop stops at the end of the box even if the count promises more.
    uint64_t bytes = uint64_t(fixedSize) * count;
    if (fixedSize == 0)
        for (uint32_t i = 0; i < count && 12 + size_t(i) * 4 + 4 <= stsz->size(); ++i)
            bytes += test::readU32(*stsz, 12 + size_t(i) * 4);
    return double(bytes) * 8 / seconds;
}

// --- The conversion matrix ----------------------------------------------------

struct MatrixCase {
    Source source;
    StereoLayout target;
    bool swapEyes;
    const char* codec;      // packed targets
    const char* extension;  // ".MOV" or ".MP4"

    // Serves as test name and as output file name. The extension loses its dot, which GoogleTest
    // does not allow in a parameter name.
    std::string name() const {
        return std::string(sourceName(source)) + "_to_" + test::layoutName(target) + (swapEyes ? "_Swapped" : "") +
               "_" + codec + "_" + (extension + 1);
    }
};

// Every conversion the engine's job record can ask for: two-view to every
// layout, packed to two-view, and packed to packed of the same orientation
// (half and full differ only in the frame size asked for). A packed source
// names its layout and the target's with one code, so side-by-side and
// over-under cannot turn into each other in one conversion.
std::vector<MatrixCase> matrixCases() {
    const StereoLayout layouts[] = {StereoLayout::TwoView, StereoLayout::HalfSideBySide, StereoLayout::FullSideBySide,
                                    StereoLayout::HalfOverUnder, StereoLayout::FullOverUnder};
    const Source sources[] = {Source::RecorderTwoView,    Source::ToolsTwoView,       Source::ToolsHalfSideBySide,
                              Source::ToolsFullSideBySide, Source::ToolsHalfOverUnder, Source::ToolsFullOverUnder};
    std::vector<MatrixCase> cases;
    // Counts the rows kept, not the combinations skipped. Codec and file type follow from it, so a
    // new row in the middle changes the names and formats of those after it.
    int index = 0;
    // Gives 39 rows: five for the recorded source, ten for the other two-view source and six for
    // each of the four packed ones.
    for (Source source : sources) {
        const StereoLayout from = layoutOf(source);
        for (StereoLayout to : layouts) {
            const bool packedToPacked = from != StereoLayout::TwoView && to != StereoLayout::TwoView;
            if (packedToPacked && isSideBySide(from) != isSideBySide(to))
                continue;
            for (bool swap : {false, true}) {
                // The recorded source is the second two-view source: one row per target is enough.
                if (source == Source::RecorderTwoView && swap != (int(to) % 2 == 1))
                    continue;
                // Both codecs and both file types along the table.
                const char* codec = index % 2 == 0 ? kVideoCodecTypeHEVC : kVideoCodecTypeH264;
                // Periods of two and three give all four pairs within six rows: 0 is HEVC in .MP4,
                // 1 H.264 in .MOV, 2 HEVC in .MOV, 3 H.264 in .MP4.
                const char* extension = index % 3 == 0 ? ".MP4" : ".MOV";
                cases.push_back(MatrixCase{source, to, swap, codec, extension});
                ++index;
            }
        }
    }
    return cases;
}

// GoogleTest finds this by argument type and prints the name in failures in place of the struct's
// bytes.
void PrintTo(const MatrixCase& c, std::ostream* os) {
    *os << c.name();
}

class ConversionMatrix : public ::testing::TestWithParam<MatrixCase> {};

// Checks one decoded eye picture: whose eye it shows and which frame.
// The camera's pictures, painted once.
const std::vector<uint8_t>& expectedPicture(StereoView eye, int frame) {
    // References into a std::map stay valid when others are inserted, so a returned picture can be
    // used after the lock is gone.
    static std::mutex mutex;
    static std::map<std::pair<StereoView, int>, std::vector<uint8_t>> pictures;
    static const test::SyntheticStereoCamera camera(kEyeWidth, kEyeHeight, kFramesPerSecond);
    std::lock_guard lock(mutex);
    auto found = pictures.find({eye, frame});
    if (found == pictures.end())
        found = pictures.emplace(std::pair{eye, frame}, camera.expectedBgra(eye, frame)).first;
    return found->second;
}

// Checks one eye three ways: which camera it came from, which frame number it carries, and how
// close it is to the painted original. The first two catch swapped eyes and dropped or repeated
// frames, the last a picture that is readable but damaged or misplaced.
void expectEye(const std::vector<uint8_t>& bgra, int width, int height, test::Region region, StereoView expectedEye,
               int expectedFrame, double minimumPsnr, const std::string& what) {
    // Brings the region to 320 x 240 first, so a squeezed half is stretched back and one reference
    // picture serves every layout.
    const auto eye = test::resampleBgra(bgra, width, height, region, kEyeWidth, kEyeHeight);
    const auto identity = test::SyntheticStereoCamera::identify(eye.data(), kEyeWidth, kEyeHeight, size_t(kEyeWidth) * 4);
    EXPECT_EQ(identity.eye, expectedEye) << what;
    EXPECT_EQ(identity.frame, expectedFrame) << what;
    EXPECT_GT(test::psnr(eye, expectedPicture(expectedEye, expectedFrame), kEyeWidth, kEyeHeight), minimumPsnr)
        << what;
}

// Converts one row of the matrix and then reads the output from the outside in: outcome and
// progress, container and tracks, sound, and last the pictures. The stops at ASSERT protect later
// lines that index or dereference.
TEST_P(ConversionMatrix, EachEyeLandsWhereTheLayoutPutsIt) {
    const MatrixCase c = GetParam();
    SourceMovies& sources = SourceMovies::shared();
    const std::string source = sources.path(c.source);
    const StereoLayout from = layoutOf(c.source);
    const bool twoViewTarget = c.target == StereoLayout::TwoView;
    const int width = test::frameWidth(c.target, kEyeWidth);
    const int height = test::frameHeight(c.target, kEyeHeight);

    // Two codes tell the converter what to do. Two-view to two-view uses 6 swapped or 7 straight,
    // with layout 0. Packed to packed uses 9 or 8 with the source's layout. The mixed directions
    // keep 1 and name the layout of whichever side is packed; there the swap is told by the
    // setting's fields alone.
    int64_t handleCode = 1;
    int64_t hsbsCode = 0;
    if (from == StereoLayout::TwoView && twoViewTarget) {
        handleCode = c.swapEyes ? 6 : 7;
    } else if (from == StereoLayout::TwoView) {
        hsbsCode = int64_t(c.target);
    } else if (twoViewTarget) {
        hsbsCode = int64_t(from);
    } else {
        handleCode = c.swapEyes ? 9 : 8;
        // The target's layout is not passed: half or full shows only in width and height, and the
        // direction must be the source's.
        hsbsCode = int64_t(from);
    }
    // A low rate (0.02 bits a pixel and frame) that the encoders must work
    // to meet: at generous rates they spend only what these simple pictures need.
    const int viewCount = twoViewTarget ? 2 : 1;
    // A packed frame's size already holds both eyes, while two views count twice. Two 320 x 240
    // views at 20 frames a second get 2 * 320 * 240 * 20 / 50 = 61440 bit/s; a half side-by-side
    // frame gets 30720.
    const int bitRate = viewCount * width * height * kFramesPerSecond / 50;
    const std::string output = sources.file(c.name() + c.extension);
    auto setting = makeSetting(output, width, height, handleCode, hsbsCode, c.codec, bitRate);
    setting->isReversed = c.swapEyes;
    // A swap also moves the hero eye to the right, which the two-view check below finds as primary
    // eye.
    setting->isHeroEyeLeft = !c.swapEyes;
    // As the conversion screens do: side-by-side outputs are stamped.
    setting->isInjectMetadata = isSideBySide(c.target);

    const ConversionRun run = runConversion(source, setting);
    ASSERT_EQ(run.outcomes.size(), 1u) << "exactly one outcome";
    ASSERT_FALSE(run.outcomes[0]) << run.outcomes[0]->code << " " << run.outcomes[0]->description;
    EXPECT_EQ(run.finalProgress, 1.0);
    ASSERT_FALSE(run.progress.empty());
    for (size_t i = 1; i < run.progress.size(); ++i)
        EXPECT_GE(run.progress[i], run.progress[i - 1]) << "progress goes back at call " << i;
    EXPECT_GE(run.progress.front(), 0.0);
    EXPECT_LE(run.progress.back(), 1.0);
    // Progress has to come on the queue thread of that name. The outcome's thread is not recorded,
    // so it is not checked here.
    for (const std::string& thread : run.progressThreads)
        EXPECT_NE(thread.find("videoQueue"), std::string::npos) << "progress came on " << thread;

    // The container, codec, size, bit rate and stereo description.
    const test::MovieProbe probe = test::probeMovie(output);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const auto ftyp = test::readBox(output, "ftyp");
    ASSERT_TRUE(ftyp && ftyp->size() >= 4);
    // The first four bytes of ftyp are the major brand; QuickTime's is 'qt' followed by two
    // spaces.
    const std::string brand(ftyp->begin(), ftyp->begin() + 4);
    if (std::string(c.extension) == ".MP4")
        EXPECT_NE(brand, "qt  ") << "an .MP4 output is an MPEG-4 file";
    else
        EXPECT_EQ(brand, "qt  ");
    ASSERT_EQ(probe.count("video"), 1);
    const test::StreamProbe& video = *probe.firstStream("video");
    EXPECT_EQ(video.width, width);
    EXPECT_EQ(video.height, height);
    EXPECT_EQ(video.frameCount, kFrameCount);
    EXPECT_EQ(video.colorPrimaries, "bt709");
    const double seconds = double(kFrameCount) / kFramesPerSecond;
    const double measuredBitRate = videoBitRate(output, seconds);
    // Average bit rate over one second of simple pictures: the encoders
    // settle on the rate only over longer stretches (BitRateFollowsTheSetting).
    EXPECT_GT(measuredBitRate, bitRate * 0.35) << "average bit rate";
    // The bounds for 61440 bit/s are about 21500 and 101400.
    EXPECT_LT(measuredBitRate, bitRate * 1.65) << "average bit rate";
    if (twoViewTarget) {
        // A two-view movie is HEVC whatever codec the row names; the codec column counts for
        // packed targets only.
        EXPECT_EQ(video.codecName, "hevc");
        EXPECT_TRUE(video.multilayer);
        EXPECT_TRUE(test::readBox(output, "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/lhvC"));
        ASSERT_TRUE(video.stereo) << "a two-view movie describes its eyes ('vexu')";
        EXPECT_EQ(video.stereo->primaryEye, c.swapEyes ? "right" : "left");
        EXPECT_EQ(video.stereo->baselineMicrometers, uint32_t(kBaselineMicrometers));
        EXPECT_EQ(video.stereo->horizontalDisparityAdjustment, kDisparityAdjustment);
    } else {
        EXPECT_EQ(video.codecName, std::string(c.codec) == kVideoCodecTypeHEVC ? "hevc" : "h264");
        EXPECT_FALSE(video.multilayer);
        if (isSideBySide(c.target)) {
            ASSERT_TRUE(video.stereo) << "side-by-side outputs are stamped";
            EXPECT_EQ(video.stereo->type, "side by side");
        } else {
            EXPECT_FALSE(video.stereo) << "over-under outputs carry no stereo box";
        }
    }
    // A missing tag is compared as an empty string, where at() alone would throw and hide the
    // other checks.
    EXPECT_EQ(probe.metadata.count("com.apple.quicktime.make") ? probe.metadata.at("com.apple.quicktime.make") : "",
              "Lumo");

    // The sound came along, in step with the pictures.
    const test::StreamProbe* sound = probe.firstStream("audio");
    ASSERT_NE(sound, nullptr) << "the source's sound is carried";
    EXPECT_EQ(sound->codecName, "aac");
    EXPECT_EQ(sound->sampleRate, 44100);
    EXPECT_EQ(sound->channels, 2);
    const test::DecodedAudio audio = test::decodeAudio(output);
    // The track's own start is added to the onset found in its samples: a track beginning at 0.02
    // s with the tone 0.48 s into it still gives 0.5.
    const double onset = audio.firstSampleSeconds + test::toneOnsetSeconds(audio.samples, audio.channels, audio.sampleRate);
    EXPECT_NEAR(onset, kToneOnsetSeconds, 0.03) << "the tone starts where it did in the source";

    // Eye by eye, frame by frame.
    const bool halfSomewhere = from == StereoLayout::HalfSideBySide || from == StereoLayout::HalfOverUnder ||
                               c.target == StereoLayout::HalfSideBySide || c.target == StereoLayout::HalfOverUnder;
    // Low rates blur the squeezed halves most; swapped eyes score about 11 dB.
    const double minimumPsnr = halfSomewhere ? 16.0 : 22.0;
    const auto views = test::decodeAllViews(output);
    // The recorder writes the second camera's frame as the left eye (with a
    // left hero eye): what the source calls its left eye is the camera's right.
    const StereoView sourceLeft = c.source == Source::RecorderTwoView ? StereoView::Right : StereoView::Left;
    const StereoView sourceRight = sourceLeft == StereoView::Left ? StereoView::Right : StereoView::Left;
    // For the recorded source without a swap the first eye is the camera's right one, with a swap
    // its left one; for the tool-made sources it is the other way round.
    const StereoView firstEye = c.swapEyes ? sourceRight : sourceLeft;
    const StereoView secondEye = c.swapEyes ? sourceLeft : sourceRight;
    if (twoViewTarget) {
        ASSERT_EQ(views.size(), 2u);
        for (const auto& [viewId, frames] : views) {
            ASSERT_EQ(frames.size(), size_t(kFrameCount)) << "view " << viewId;
            for (size_t i = 0; i < frames.size(); ++i) {
                const test::DecodedFrame& frame = frames[i];
                ASSERT_NE(frame.eye, StereoView::Unset) << "the decoder should know each view's eye";
                EXPECT_EQ(viewId, frame.eye == StereoView::Left ? 0 : 1) << "the left eye is view 0";
                // Goes by the eye the decoder names and not by the view number, so the picture is
                // checked against its own label.
                const StereoView shown = frame.eye == StereoView::Left ? firstEye : secondEye;
                expectEye(frame.bgra, frame.width, frame.height, test::Region{0, 0, frame.width, frame.height}, shown,
                          int(i), minimumPsnr, "view " + std::to_string(viewId) + " frame " + std::to_string(i));
            }
        }
    } else {
        ASSERT_EQ(views.size(), 1u);
        const auto& frames = views.begin()->second;
        ASSERT_EQ(frames.size(), size_t(kFrameCount));
        for (size_t i = 0; i < frames.size(); ++i) {
            const test::DecodedFrame& frame = frames[i];
            EXPECT_NEAR(double(frame.pts) * video.timeBaseNumerator / video.timeBaseDenominator,
                        double(i) / kFramesPerSecond, 1e-3)
                << "frame " << i;
            expectEye(frame.bgra, frame.width, frame.height,
                      test::eyeRegion(c.target, frame.width, frame.height, true), firstEye, int(i), minimumPsnr,
                      "first part of frame " + std::to_string(i));
            expectEye(frame.bgra, frame.width, frame.height,
                      test::eyeRegion(c.target, frame.width, frame.height, false), secondEye, int(i), minimumPsnr,
                      "second part of frame " + std::to_string(i));
        }
    }
    // The outputs share one folder for all rows; removing each here keeps it from filling up.
    // After a failed ASSERT the file stays until the folder goes.
    std::filesystem::remove(output);
}

// Building the table makes no movies. The sources are recorded or encoded when a test first asks
// for them.
INSTANTIATE_TEST_SUITE_P(VideoDecode, ConversionMatrix, ::testing::ValuesIn(matrixCases()),
                         [](const ::testing::TestParamInfo<MatrixCase>& info) { return info.param.name(); });

// --- Stopping a conversion ----------------------------------------------------

constexpr int kLongFrameCount = 40;  // long enough to be stopped on the way

// One conversion of each writer road, for the tests that stop them.
struct RoadCase {
    const char* name;
    Source source;
    StereoLayout target;
    int64_t handleCode;
    int64_t hsbsCode;
};

// The codes follow the matrix: 7 for two-view to two-view, 1 with the packed side's layout for the
// mixed roads, 8 for packed to packed. Layout 2 is full side by side.
constexpr RoadCase kRoads[] = {
    {"TwoViewToTwoView", Source::ToolsTwoView, StereoLayout::TwoView, 7, 0},
    {"TwoViewToSideBySide", Source::ToolsTwoView, StereoLayout::FullSideBySide, 1, 2},
    {"SideBySideToTwoView", Source::ToolsFullSideBySide, StereoLayout::TwoView, 1, 2},
    {"SideBySideToSideBySide", Source::ToolsFullSideBySide, StereoLayout::FullSideBySide, 8, 2},
};

std::shared_ptr<VideoSetting> roadSetting(const RoadCase& road, const std::string& path) {
    auto setting = makeSetting(path, test::frameWidth(road.target, kEyeWidth), test::frameHeight(road.target, kEyeHeight),
                               road.handleCode, road.hsbsCode, kVideoCodecTypeH264, 200000);
    setting->isInjectMetadata = road.target != StereoLayout::TwoView;
    return setting;
}

// Every way of stopping a running conversion: each must give 988 exactly
// once and leave nothing at the output path or beside it.
TEST(VideoDecodeStop, StoppingHalfWayReportsCancelledOnceAndLeavesNoFile) {
    enum class How { CancelConvert, Clean, NewConversion };
    const std::pair<How, const char*> hows[] = {
        {How::CancelConvert, "cancelConvert"}, {How::Clean, "clean"}, {How::NewConversion, "a new conversion"}};
    for (const RoadCase& road : kRoads) {
        for (const auto& [how, howName] : hows) {
            // Every road is cancelled; the other two ways once per writer.
            if (how != How::CancelConvert && road.target != StereoLayout::TwoView && road.source != Source::ToolsTwoView)
                continue;
            // Together these leave the two mixed roads for clean() and the new conversion, one
            // ending in each writer. With the four cancelled roads that makes 4 + 2 * 2 = 8 runs.
            if (how != How::CancelConvert && road.target == StereoLayout::TwoView && road.source == Source::ToolsTwoView)
                continue;
            SCOPED_TRACE(std::string(road.name) + " stopped by " + howName);
            // Twice the usual length, so the stop comes while work is left; the follow-up
            // conversion uses the usual source.
            const std::string source = SourceMovies::shared().path(road.source, kLongFrameCount);
            const std::string nextSource = SourceMovies::shared().path(road.source);
            test::TemporaryDirectory outputs;
            const std::string path = outputs.file("stopped.MOV");
            const std::string nextPath = outputs.file("next.MOV");
            // The handlers outlive the converter, whose end may still call them.
            HandlerLog log;
            HandlerLog next;
            TestWriters writers;
            auto converter = std::make_shared<VideoDecode>();
            converter->setDelegate(&writers);
            converter->convertVideoWithAsset(Asset::assetWithPath(source), roadSetting(road, path), log.handler());
            // If the conversion has already ended by itself this also returns, and the check for
            // code 988 then fails.
            ASSERT_TRUE(log.waitForProgress(0.2));
            switch (how) {
            case How::CancelConvert:
                converter->cancelConvert();
                break;
            case How::Clean:
                converter->clean();
                // clean() lets go of the reader at once, before the outcome has been waited for.
                EXPECT_FALSE(converter->reader());
                break;
            case How::NewConversion:
                // Starts on the same converter and writers without stopping the first job. The
                // first handler must get the cancellation and the second its own success, with
                // neither call going to the other.
                converter->convertVideoWithAsset(Asset::assetWithPath(nextSource), roadSetting(road, nextPath),
                                                 next.handler());
                break;
            }
            ASSERT_TRUE(log.waitForOutcome());
            std::this_thread::sleep_for(100ms);  // a second report would come by now
            const auto outcomes = log.outcomes();
            ASSERT_EQ(outcomes.size(), 1u) << "exactly one outcome";
            ASSERT_TRUE(outcomes[0]);
            EXPECT_EQ(outcomes[0]->code, 988);
            EXPECT_EQ(outcomes[0]->domain, kSpatialEngineErrorDomain);
            EXPECT_EQ(outcomes[0]->description, "取消转换");
            EXPECT_EQ(log.finalProgress(), 0.0);
            EXPECT_FALSE(std::filesystem::exists(path)) << "a stopped conversion leaves no movie";
            if (how == How::NewConversion) {
                ASSERT_TRUE(next.waitForOutcome());
                ASSERT_EQ(next.outcomes().size(), 1u);
                EXPECT_FALSE(next.outcomes()[0]) << next.outcomes()[0]->description;
                EXPECT_EQ(test::probeMovie(nextPath).firstStream("video")->frameCount, kFrameCount)
                    << "the next conversion is whole";
                EXPECT_EQ(strayFiles(outputs.path(), {"next.MOV"}), std::vector<std::string>{});
            } else {
                EXPECT_EQ(strayFiles(outputs.path(), {}), std::vector<std::string>{});
            }
            // The converter serves the next job as if nothing happened.
            converter->clean();
        }
    }
}

// --- Failures before and during a conversion ------------------------------------

struct FailureCase {
    const char* name;
    // Called inside the loop, so a source is made only when its case runs.
    std::function<std::string()> makeSource;  // path of the source
    std::function<void(VideoSetting&)> adjust;
    int64_t expectedCode;  // 0: the reader's own error, not one of the engine's
    ErrorKind expectedKind;
};

// Works on a copy, since the sources are shared with other tests. A keep of 0.6 leaves the first
// 600 bytes of 1000.
std::string truncatedCopy(const std::string& source, const std::string& name, double keep) {
    const std::string path = SourceMovies::shared().file(name);
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(path, uintmax_t(double(std::filesystem::file_size(path)) * keep));
    return path;
}

TEST(VideoDecodeFailure, EachFailureIsReportedOnceAndLeavesNoFile) {
    SourceMovies& sources = SourceMovies::shared();
    const std::vector<FailureCase> cases = {
        {"a movie without a video track",
         [&] {
             // Builds a movie with one AAC sound track and no pictures; the file stays in the
             // shared folder and is used again if the test repeats.
             const std::string wav = sources.file("tone.wav");
             const std::string path = sources.file("sound-only.mov");
             if (!std::filesystem::exists(path)) {
                 test::writeToneWav(wav, 1.0, 0.5, 44100);
                 std::system((std::string("'") + test::defaultFfmpegPath() + "' -v error -y -i '" + wav +
                              "' -c:a aac '" + path + "'")
                                 .c_str());
             }
             return path;
         },
         nullptr, 985, ErrorKind::InvalidInput},
        {"a missing file", [&] { return sources.file("missing.mov"); }, nullptr, 0, ErrorKind::Io},
        {"a file that is not a movie",
         [&] {
             const std::string path = sources.file("notes.mov");
             std::ofstream(path) << "not a movie at all, just some words";
             return path;
         },
         nullptr, 0, ErrorKind::InvalidInput},
        {"a movie cut short before its index",
         [&] { return truncatedCopy(sources.path(Source::ToolsFullSideBySide), "cut.mov", 0.6); }, nullptr, 0,
         ErrorKind::InvalidInput},
        {"a movie cut short after its index",
         [&] {
             // The index is written ahead of the media here, so a cut at 60 percent keeps it and
             // loses pictures. The failure can then come only once the media is read, unlike the
             // case above, whose index is lost.
             const std::string whole = sources.file("faststart.mov");
             test::SourceMovieOptions options;
             options.faststart = true;
             EXPECT_EQ(test::makeSourceMovie(whole, StereoLayout::FullSideBySide, options), "");
             return truncatedCopy(whole, "faststart-cut.mov", 0.6);
         },
         nullptr, 0, ErrorKind::InvalidInput},
        {"a codec the packed writer lacks",
         [&] { return sources.path(Source::ToolsTwoView); },
         [](VideoSetting& setting) {
             setting.videoCodec = "apcn";
             // Layout 2 with a frame two eyes wide turns the base setting into a two-view to
             // side-by-side job, the road that uses the packed writer.
             setting.hsbsCode = 2;
             setting.width = kEyeWidth * 2;
         },
         984, ErrorKind::Unsupported},
        {"an output folder that does not exist (packed)",
         [&] { return sources.path(Source::ToolsTwoView); },
         [](VideoSetting& setting) {
             // The folder above is the case's own temporary one, and "missing" is never created in
             // it.
             setting.path = std::filesystem::path(setting.path).parent_path() / "missing" / "out.MOV";
             setting.hsbsCode = 2;
             setting.width = kEyeWidth * 2;
         },
         984, ErrorKind::Io},
        {"an output folder that does not exist (two-view)",
         [&] { return sources.path(Source::ToolsFullSideBySide); },
         [](VideoSetting& setting) {
             setting.path = std::filesystem::path(setting.path).parent_path() / "missing" / "out.MOV";
             // With a side-by-side source the code names the source's layout, and the width of one
             // eye makes the target two-view.
             setting.hsbsCode = 2;
         },
         984, ErrorKind::Io},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = c.makeSource();
        test::TemporaryDirectory outputs;
        auto setting = makeSetting(outputs.file("out.MOV"), kEyeWidth, kEyeHeight, 1, 0, kVideoCodecTypeHEVC, 200000);
        if (c.adjust)
            c.adjust(*setting);
        const ConversionRun run = runConversion(source, setting);
        ASSERT_EQ(run.outcomes.size(), 1u) << "exactly one outcome";
        ASSERT_TRUE(run.outcomes[0]) << "a failure must not look like success";
        const Error& error = *run.outcomes[0];
        if (c.expectedCode != 0) {
            EXPECT_EQ(error.domain, kSpatialEngineErrorDomain);
            EXPECT_EQ(error.code, c.expectedCode) << error.description;
            EXPECT_EQ(error.description, spatialEngineErrorText(SpatialEngineErrorCode(c.expectedCode)).value_or(""));
        } else {
            // Only the domain and the presence of a text are checked for the reader's errors, as
            // their codes are not the engine's.
            EXPECT_NE(error.domain, kSpatialEngineErrorDomain) << "the reader's own error: " << error.description;
            EXPECT_FALSE(error.description.empty());
        }
        EXPECT_EQ(error.kind, c.expectedKind) << error.description;
        EXPECT_EQ(strayFiles(outputs.path(), {}), std::vector<std::string>{});
    }
}

// A full disk: the conversion runs in a child process whose files may not
// grow past a few kilobytes (RLIMIT_FSIZE), so writes fail with EFBIG
// partway through the movie.
constexpr const char* kFullDiskSourceVariable = "LUMO_FULL_DISK_SOURCE";
constexpr const char* kFullDiskOutputVariable = "LUMO_FULL_DISK_OUTPUT";
// 12288 bytes. The child asks for 2000000 bit/s, a quarter of a megabyte for the one-second movie,
// so the limit lies far below what the movie may take.
constexpr rlim_t kFullDiskBytes = 12 * 1024;

// The prefix keeps this test out of normal runs; the parent test starts it by name with the
// disabled tests allowed. The file size limit holds for the whole process and cannot be raised
// again without privilege, so it is set in a child.
TEST(VideoDecodeFailure, DISABLED_ChildConvertsOntoAFullDisk) {
    const char* source = std::getenv(kFullDiskSourceVariable);
    const char* output = std::getenv(kFullDiskOutputVariable);
    if (!source || !output)
        GTEST_SKIP() << "run by FullDiskFailsTheConversionAndLeavesNoFile";
    // By default the signal ends the process at the first write past the limit; ignored, the write
    // fails with EFBIG and the writer sees it.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kFullDiskBytes, kFullDiskBytes};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto setting = makeSetting(output, kEyeWidth * 2, kEyeHeight, 8, 2, kVideoCodecTypeH264, 2000000);
    const ConversionRun run = runConversion(source, setting);
    const std::optional<Error> outcome = run.outcomes.empty() ? std::nullopt : run.outcomes[0];
    // The one line the parent reads back: its fields and their order must match the sscanf there.
    // It goes to a pipe, which the size limit does not touch.
    std::printf("FULLDISK outcomes=%zu code=%lld kind=%d exists=%d\n", run.outcomes.size(),
                outcome ? (long long)outcome->code : 0LL, outcome ? int(outcome->kind) : 0,
                int(std::filesystem::exists(output)));
}

TEST(VideoDecodeFailure, FullDiskFailsTheConversionAndLeavesNoFile) {
    const std::string source = SourceMovies::shared().path(Source::ToolsFullSideBySide);
    test::TemporaryDirectory outputs;
    const std::string output = outputs.file("full.MOV");
    const std::string command = std::string(kFullDiskSourceVariable) + "='" + source + "' " + kFullDiskOutputVariable +
                                "='" + output + "' /proc/self/exe --gtest_also_run_disabled_tests " +
                                "--gtest_filter=VideoDecodeFailure.DISABLED_ChildConvertsOntoAFullDisk 2>/dev/null";
    // /proc/self/exe of the shell would be the shell: name this program.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    // Puts this program's quoted path where the placeholder stands; every other part of the
    // command stays as built.
    const std::string resolved = std::regex_replace(command, std::regex("/proc/self/exe"), "'" + program + "'");
    FILE* child = popen(resolved.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string report;
    char line[512];
    // GoogleTest prints its own lines to the same pipe; only one that begins with FULLDISK is
    // kept, and reading to the end lets the child finish.
    while (std::fgets(line, sizeof line, child))
        if (std::string(line).rfind("FULLDISK", 0) == 0)
            report = line;
    pclose(child);
    ASSERT_FALSE(report.empty()) << "the child reported nothing";
    long long code = 0;
    int outcomes = 0;
    int kind = 0;
    int exists = 1;
    ASSERT_EQ(std::sscanf(report.c_str(), "FULLDISK outcomes=%d code=%lld kind=%d exists=%d", &outcomes, &code, &kind,
                          &exists),
              4)
        << report;
    EXPECT_EQ(outcomes, 1) << report;
    EXPECT_EQ(code, 979) << "the writer failed: " << report;
    EXPECT_EQ(ErrorKind(kind), ErrorKind::NoSpace) << report;
    EXPECT_EQ(exists, 0) << "no movie is left behind";
    EXPECT_EQ(strayFiles(outputs.path(), {}), std::vector<std::string>{});
}

// --- The setting's bit rate, over a longer stretch ------------------------------

// The encoders treat the setting's rate as an average to stay within:
// simple pictures take less than a generous rate allows. Over two seconds
// each writer stays near or below the rate and spends clearly more when given more.
TEST(VideoDecodeBitRate, EachWriterFollowsTheAverageBitRateItIsGiven) {
    struct Case {
        const char* name;
        StereoLayout target;
        const char* codec;
        int64_t handleCode;
        int64_t hsbsCode;
    };
    const Case cases[] = {
        {"MV-HEVC", StereoLayout::TwoView, kVideoCodecTypeHEVC, 7, 0},
        {"HEVC side by side", StereoLayout::HalfSideBySide, kVideoCodecTypeHEVC, 1, 1},
        {"H.264 side by side", StereoLayout::HalfSideBySide, kVideoCodecTypeH264, 1, 1},
    };
    const std::string source = SourceMovies::shared().path(Source::ToolsTwoView, kLongFrameCount);
    const int rates[] = {30000, 120000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double measured[2] = {};
        for (int i = 0; i < 2; ++i) {
            test::TemporaryDirectory outputs;
            const int width = test::frameWidth(c.target, kEyeWidth);
            auto setting =
                makeSetting(outputs.file("rate.MOV"), width, kEyeHeight, c.handleCode, c.hsbsCode, c.codec, rates[i]);
            const ConversionRun run = runConversion(source, setting);
            ASSERT_EQ(run.outcomes.size(), 1u);
            ASSERT_FALSE(run.outcomes[0]) << run.outcomes[0]->description;
            measured[i] = videoBitRate(setting->path, double(kLongFrameCount) / kFramesPerSecond);
            // 30000 bit/s has to land between 12000 and 36000, 120000 between 48000 and 144000.
            EXPECT_LT(measured[i], rates[i] * 1.2) << "at " << rates[i] << " bit/s";
            EXPECT_GT(measured[i], rates[i] * 0.4) << "at " << rates[i] << " bit/s";
        }
        // The bounds above alone would pass results near 36000 and 48000, hardly more; this asks
        // for 1.8 times the lower result.
        EXPECT_GT(measured[1], measured[0] * 1.8) << "four times the rate buys clearly more";
    }
}

// --- Frame operations -------------------------------------------------------------

TEST(VideoDecodeFrames, EyeCropsPickEachHalfOfEveryLayout) {
    const PixelBufferRef frame = PixelBuffer::create(PixelFormat::BGRA32, 1920, 1080);
    struct Case {
        int64_t hsbsCode;
        bool inverse;
        Rect expected;
    };
    // The offsets run from the frame's centre to the half's centre. The left half of 1920 is
    // centred at 480 and the frame at 960, which gives -480; the top half of 1080 gives 270 - 540
    // = -270. Code 0 is cropped like over-under.
    const Case cases[] = {
        {1, true, {-480, 0, 960, 1080}}, {1, false, {480, 0, 960, 1080}}, {2, true, {-480, 0, 960, 1080}},
        {3, true, {0, -270, 1920, 540}}, {3, false, {0, 270, 1920, 540}}, {4, false, {0, 270, 1920, 540}},
        {0, true, {0, -270, 1920, 540}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoDecode::processBufferRectWith(frame, c.inverse, c.hsbsCode), c.expected)
            << "layout " << c.hsbsCode << (c.inverse ? " left/top" : " right/bottom");

    // The crop, scaled into an eye buffer: a half side-by-side 1920 x 1080
    // frame gives 1920 x 1080 eyes, each from its own half.
    const PixelBufferRef packed = PixelBuffer::create(PixelFormat::BGRA32, 1920, 1080);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            // Bytes run blue, green, red, alpha, so index 2 is red and 0 is blue.
            uint8_t* p = packed->row(0, y) + size_t(x) * 4;
            p[2] = x < 960 ? 220 : 20;  // red left half
            p[0] = x < 960 ? 20 : 220;  // blue right half
        }
    // The pool sets the size of the result: the 960-wide crop is stretched to 1920.
    const PixelBufferPoolRef pool = VideoDecode::createPixelBufferPool(1920, 1080);
    PixelTransferSession session;
    for (bool inverse : {true, false}) {
        const PixelBufferRef eye =
            VideoDecode::processBuffer(packed, pool, VideoDecode::processBufferRectWith(packed, inverse, 1), session);
        ASSERT_TRUE(eye);
        EXPECT_EQ(eye->width(), 1920);
        const uint8_t* middle = eye->row(0, 540) + size_t(960) * 4;
        EXPECT_EQ(middle[2] > middle[0], inverse) << (inverse ? "the left eye is the left half" : "the right half");
    }
    EXPECT_FALSE(VideoDecode::getPixelBufferFromPool(nullptr));
    // For two views both layers, 0 and 1, are asked for by number; otherwise the list stays empty.
    EXPECT_TRUE(VideoDecode::readerVideoSetting(true).videoLayerIds == (std::vector<int64_t>{0, 1}));
    EXPECT_TRUE(VideoDecode::readerVideoSetting(false).videoLayerIds.empty());
}

TEST(VideoDecodeFrames, ExtractHandsOutEveryFrameOfTheLastReaderThenFinishes) {
    HandlerLog log;
    TestWriters writers;
    auto converter = std::make_shared<VideoDecode>();
    converter->setDelegate(&writers);
    // Nothing read yet: one call, finished.
    std::promise<std::pair<bool, double>> idle;
    converter->extractVideoBufferWithCompletion(
        [&](PixelBufferRef, PixelBufferRef, SampleBufferRef, bool finished, double seconds) {
            idle.set_value({finished, seconds});
        });
    // This waits without a limit, so the finished call has to come even when there is no reader to
    // take frames from.
    const auto first = idle.get_future().get();
    EXPECT_TRUE(first.first);
    EXPECT_EQ(first.second, 0);

    // After a conversion its reader has been read to the end: one call,
    // finished, with the movie's length.
    test::TemporaryDirectory outputs;
    auto setting = makeSetting(outputs.file("out.MOV"), kEyeWidth, kEyeHeight, 7, 0, kVideoCodecTypeHEVC, 0);
    converter->convertVideoWithAsset(Asset::assetWithPath(SourceMovies::shared().path(Source::ToolsTwoView)), setting,
                                     log.handler());
    ASSERT_TRUE(log.waitForOutcome());
    EXPECT_EQ(converter->state(), 1);
    EXPECT_TRUE(converter->isMultiviewVideo());
    EXPECT_FALSE(converter->isHDRVideo());
    std::promise<std::pair<bool, double>> done;
    // Counts each call, finished or not. Only the finished one fulfils the promise, as a second
    // set_value() would throw.
    int calls = 0;
    converter->extractVideoBufferWithCompletion(
        [&](PixelBufferRef, PixelBufferRef, SampleBufferRef, bool finished, double seconds) {
            ++calls;
            if (finished)
                done.set_value({finished, seconds});
        });
    const auto last = done.get_future().get();
    // One call means no frame was left over: the conversion had taken them all from the reader.
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(last.second, double(kFrameCount) / kFramesPerSecond, 0.05);
}

}  // namespace
