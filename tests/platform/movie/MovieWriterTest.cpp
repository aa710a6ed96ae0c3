// MovieWriter writes real movies here, which are read back with FFmpeg and
// walked box by box: the muxer drops what it cannot write with only a
// warning, so a successful finish proves nothing about the boxes.

#include "movie/FFmpegError.h"
#include "movie/FFmpegHandles.h"
#include "support/HangBound.h"
#include "support/MovieProbe.h"
#include "movie/MovieWriter.h"
#include "boxes/QuickTimeUserData.h"
#include "boxes/TagcBox.h"
#include "support/PrivateMount.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <x265.h>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <numbers>
#include <thread>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::findBoxPaths;
using test::readBox;
using test::canMountPrivateTmpfs;
using test::enterPrivateMountNamespace;
using test::TemporaryDirectory;

// Both sides are even, so the 4:2:0 chroma planes are exact halves of 128 x 96. At 30 frames a
// second one frame lasts 3000 ticks of the track's 90000 time base.
constexpr int kWidth = 256;
constexpr int kHeight = 192;
constexpr int kFramesPerSecond = 30;
constexpr const char* kMultiview = "public.contains-stereo-multiview-video";
constexpr const char* kFieldOfView = "public.indicates-horizontal-field-of-view";

// --- A two-view clip from x265's multiview encoder ----------------------

struct EncodedUnit {
    std::vector<uint8_t> bytes;
    bool isKeyFrame = false;
};

// What an encoder gave, next to the pictures it was given. The parameter sets go into the writer's
// settings and the access units become samples, while sourceBgra is the reference for PSNR checks.
// The H.264 helper leaves sourceBgra empty.
struct StereoClip {
    std::vector<uint8_t> parameterSets;
    std::vector<EncodedUnit> accessUnits;
    std::vector<std::vector<std::vector<uint8_t>>> sourceBgra;  // [view][frame]
};

// The close and free functions are reached through the API table chosen at run time, so the
// deleters carry that table. In encodeClip the encoder is declared after the parameters and is
// therefore closed before they are freed.
struct X265EncoderDeleter {
    const x265_api* api;
    void operator()(x265_encoder* encoder) const { api->encoder_close(encoder); }
};
struct X265ParamDeleter {
    const x265_api* api;
    void operator()(x265_param* param) const { api->param_free(param); }
};

// Eyes told apart by their pictures: vertical bars and a blue tint on view 0,
// diagonal bars and a red tint on view 1, moving with the frame number.
std::vector<uint8_t> makePlane(int view, int frame, int plane) {
    // Chroma planes have half the width and half the height, as 4:2:0 needs. The samples are
    // packed without padding, so the width is also the stride.
    const int w = plane == 0 ? kWidth : kWidth / 2;
    const int h = plane == 0 ? kHeight : kHeight / 2;
    std::vector<uint8_t> samples(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int value = 128;
            if (plane == 0) {
                // Bars are 16 pixels wide and move 2 pixels a frame. In frame 0 the pixel (20, 20)
                // has phase 20 in view 0, which is bar 1 and bright at 200. In view 1 its phase is
                // 40, which is bar 2 and dark at 50.
                const int phase = view == 0 ? x + 2 * frame : x + y + 2 * frame;
                value = ((phase / 16) % 2) ? 200 : 50;
            } else if (plane == 1) {
                // Chroma is neutral at 128. View 0 has Cb 170 and Cr 100, which leans to blue, and
                // view 1 has Cb 90 and Cr 170, which leans to red.
                value = view == 0 ? 170 : 90;
            } else {
                value = view == 0 ? 100 : 170;
            }
            samples[size_t(y) * w + x] = uint8_t(value);
        }
    }
    return samples;
}

std::vector<uint8_t> toBgra(const std::vector<uint8_t> (&planes)[3]) {
    // Source and destination have the same size, so only the pixel format changes. The result is
    // the reference that decoded pictures are compared with.
    ScalerPtr scaler(sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                    nullptr, nullptr, nullptr));
    std::vector<uint8_t> bgra(size_t(kWidth) * kHeight * 4);
    const uint8_t* source[] = {planes[0].data(), planes[1].data(), planes[2].data()};
    const int sourceStrides[] = {kWidth, kWidth / 2, kWidth / 2};
    uint8_t* destination[] = {bgra.data()};
    const int destinationStrides[] = {kWidth * 4};
    sws_scale(scaler.get(), source, sourceStrides, 0, kHeight, destination, destinationStrides);
    return bgra;
}

// `views` 1 or 2; a key frame every `keyInterval` frames. x265 repeats the
// parameter sets before every key frame, as a live encoder does.
StereoClip encodeClip(int views, int frames, int keyInterval = 10) {
    StereoClip clip;
    // The argument is the bit depth. A library that cannot serve 8 bits gives null, and the caller
    // then gets an empty clip along with the recorded failure.
    const x265_api* api = x265_api_get(8);
    if (!api) {
        ADD_FAILURE() << "x265 has no 8-bit API";
        return clip;
    }
    std::unique_ptr<x265_param, X265ParamDeleter> param(api->param_alloc(), X265ParamDeleter{api});
    api->param_default_preset(param.get(), "ultrafast", "zerolatency");
    param->sourceWidth = kWidth;
    param->sourceHeight = kHeight;
    param->fpsNum = kFramesPerSecond;
    param->fpsDenom = 1;
    param->internalCsp = X265_CSP_I420;
    param->bRepeatHeaders = 1;
    // NAL units come with start codes, not length prefixes. The writer has to turn them into the
    // length-prefixed samples that nalTypes reads back.
    param->bAnnexB = 1;
    // Equal limits put the key frames at fixed distances: with 10 they are frames 0, 10 and 20 of
    // a 30-frame clip.
    param->keyframeMax = keyInterval;
    param->keyframeMin = keyInterval;
    // With closed groups no picture refers across a key frame, so decoding can begin at any of
    // them.
    param->bOpenGOP = 0;
    param->logLevel = X265_LOG_ERROR;
    // A constant, low quantizer keeps the decoded pictures close to their sources, which the 35 dB
    // limit in BothViewsDecodeAsTheirEyes depends on.
    param->rc.rateControlMode = X265_RC_CQP;
    param->rc.qp = 18;
    // There is one layer for each view. Format 0 goes with handing the encoder the views as
    // separate pictures, not packed into one frame.
    if (views > 1) {
        param->numViews = views;
        param->numLayers = views;
        param->format = 0;
    }
    std::unique_ptr<x265_encoder, X265EncoderDeleter> encoder(api->encoder_open(param.get()), X265EncoderDeleter{api});
    if (!encoder) {
        ADD_FAILURE() << "x265 refused " << views << " view(s)";
        return clip;
    }
    // The encoder owns the NAL array and its payloads and may reuse them at the next call, so they
    // are copied out straight after each call.
    x265_nal* nals = nullptr;
    uint32_t nalCount = 0;
    if (api->encoder_headers(encoder.get(), &nals, &nalCount) < 0) {
        ADD_FAILURE() << "x265 gave no headers";
        return clip;
    }
    for (uint32_t i = 0; i < nalCount; ++i)
        clip.parameterSets.insert(clip.parameterSets.end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);

    // There is room for two layers even when one view is encoded. All four pictures are
    // initialised, because the loop below fills in only some of the fields.
    x265_picture pictures[2];
    x265_picture output[2];
    for (int view = 0; view < 2; ++view) {
        api->picture_init(param.get(), &pictures[view]);
        api->picture_init(param.get(), &output[view]);
    }
    auto collect = [&](x265_nal* units, uint32_t count) {
        // A count of zero means that the encoder took a picture but has nothing to give yet;
        // storing an empty unit would shift every later frame by one.
        if (count == 0)
            return;
        EncodedUnit unit;
        for (uint32_t i = 0; i < count; ++i)
            unit.bytes.insert(unit.bytes.end(), units[i].payload, units[i].payload + units[i].sizeBytes);
        // The base view's slice type decides for the whole access unit. The second view's key
        // picture may be predicted from the first view, so its own type would not tell.
        unit.isKeyFrame = IS_X265_TYPE_I(output[0].sliceType);
        clip.accessUnits.push_back(std::move(unit));
    };
    clip.sourceBgra.resize(size_t(views));
    for (int frame = 0; frame < frames; ++frame) {
        // The pictures point into these vectors and do not own the samples, so the vectors have to
        // live until encoder_encode has returned.
        std::vector<uint8_t> planes[2][3];
        for (int view = 0; view < views; ++view) {
            for (int plane = 0; plane < 3; ++plane) {
                planes[view][plane] = makePlane(view, frame, plane);
                pictures[view].planes[plane] = planes[view][plane].data();
                pictures[view].stride[plane] = plane == 0 ? kWidth : kWidth / 2;
            }
            pictures[view].bitDepth = 8;
            pictures[view].colorSpace = X265_CSP_I420;
            // Both views of one moment carry the same time, which makes them one access unit.
            pictures[view].pts = frame;
            clip.sourceBgra[size_t(view)].push_back(toBgra(planes[view]));
        }
        // Both arrays are passed whole, with one entry per view. The return value is negative on
        // an error, while zero just means no output yet.
        EXPECT_GE(api->encoder_encode(encoder.get(), &nals, &nalCount, pictures, output), 0);
        collect(nals, nalCount);
    }
    // A null picture tells the encoder that the input has ended; it is called again until it has
    // no delayed output left.
    while (api->encoder_encode(encoder.get(), &nals, &nalCount, nullptr, output) > 0)
        collect(nals, nalCount);
    return clip;
}

const StereoClip& twoViewClip() {
    // Encoded at the first call and then shared by all tests in the process, since encoding is
    // slow. The 30 frames last exactly one second, and tests that index accessUnits have to stay
    // below 30.
    static const StereoClip clip = encodeClip(2, kFramesPerSecond);
    return clip;
}

// --- Writing ------------------------------------------------------------

MediaTime frameTime(MediaTime start, int frame) { return start + MediaTime::make(frame, kFramesPerSecond); }

SampleBufferRef encodedSample(const EncodedUnit& unit, MediaTime presentation) {
    // The bytes are copied, so the shared clip stays as it was. Only a presentation time and a
    // duration are set. The clips have no reordered pictures, so presentation order is also
    // decoding order.
    auto data = std::make_shared<EncodedData>();
    data->bytes = unit.bytes;
    data->isKeyFrame = unit.isKeyFrame;
    SampleTiming timing;
    timing.presentationTimeStamp = presentation;
    timing.duration = MediaTime::make(1, kFramesPerSecond);
    return SampleBuffer::makeWithEncoded(std::move(data), timing);
}

MovieVideoInputSettings videoSettings(const StereoClip& clip, bool multilayer) {
    // The multilayer flag is passed on independently of what the parameter sets hold. This lets
    // TwoLayerInputNeedsTheSecondLayersParameterSets ask for two layers with the sets of one.
    MovieVideoInputSettings settings;
    settings.codec = VideoCodecType::HEVC;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.parameterSets = clip.parameterSets;
    settings.multilayer = multilayer;
    settings.color = {ColorPrimaries::BT709, TransferFunction::BT709, YCbCrMatrix::BT709};
    return settings;
}

MovieAudioInputSettings aacSettings(int channels = 2, double rate = 48000) {
    // The defaults are settings that the writer accepts. The refusal table varies the channels or
    // the rate from here, and spells out the rows that change other fields.
    MovieAudioInputSettings settings;
    settings.formatID = MovieAudioInputSettings::kFormatMPEG4AAC;
    settings.numberOfChannels = channels;
    settings.sampleRate = rate;
    settings.bitRate = 128000;
    return settings;
}

// A copy of the writer's final state, so that it can be checked after the writer is gone. The
// status starts as Unknown, which marks a recording that never got as far as finishing.
struct Outcome {
    MovieWriter::Status status = MovieWriter::Status::Unknown;
    std::optional<Error> error;
    int completions = 0;
    // True when the completion ran on a thread other than the one that called finish.
    bool completedOnOwnThread = false;
};

// Finishes and waits for the completion (at most 30 s).
Outcome finish(MovieWriter& writer) {
    std::promise<void> done;
    // Atomic because the callback runs on another thread, and a repeated call could come while the
    // count is being read.
    std::atomic<int> completions{0};
    std::thread::id completionThread;
    writer.finishWriting([&] {
        completionThread = std::this_thread::get_id();
        // A promise can be fulfilled only once and throws the second time. A repeated completion
        // is therefore just counted, and the tests that expect exactly 1 report it.
        if (++completions == 1)
            done.set_value();
    });
    Outcome outcome;
    // Waiting on the future also orders the threads: completionThread was written before
    // set_value, so it can be read here without a lock.
    if (done.get_future().wait_for(test::kHang) != std::future_status::ready) {
        ADD_FAILURE() << "finishWriting never completed";
        return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a second call would show by now
    outcome.status = writer.status();
    outcome.error = writer.error();
    outcome.completions = completions;
    outcome.completedOnOwnThread = completionThread != std::this_thread::get_id();
    return outcome;
}

// The defaults describe a two-view QuickTime movie of three frames with BT.709 colour and no
// stereo metadata, rotation, tags or metadata items. A test changes just the fields it is about.
struct MovieRecipe {
    int views = 2;
    MovieFileType fileType = MovieFileType::QuickTimeMovie;
    std::optional<StereoVideoMetadata> stereo;
    double rotationDegrees = 0;
    VideoColorTags color{ColorPrimaries::BT709, TransferFunction::BT709, YCbCrMatrix::BT709};
    std::vector<std::string> characteristics;
    std::vector<MovieMetadataItem> metadata;
    int frames = 3;
};

// A short movie without audio, for the metadata cases.
Outcome writeSmallMovie(const std::string& path, const MovieRecipe& recipe) {
    // Encoded at the first call of this function and kept for later ones, whichever clip that call
    // needs.
    static const StereoClip oneView = encodeClip(1, kFramesPerSecond);
    const StereoClip& clip = recipe.views == 2 ? twoViewClip() : oneView;
    auto created = MovieWriter::create(path, recipe.fileType);
    if (!created.ok()) {
        ADD_FAILURE() << created.error().description;
        return {};
    }
    MovieWriter& writer = *created.value();
    // One-view clips are declared single layer and two-view clips multilayer, so the settings
    // agree with the parameter sets.
    MovieVideoInputSettings settings = videoSettings(clip, recipe.views == 2);
    settings.stereo = recipe.stereo;
    settings.rotationDegrees = recipe.rotationDegrees;
    settings.color = recipe.color;
    settings.taggedCharacteristics = recipe.characteristics;
    EXPECT_TRUE(writer.addVideoInput(settings).ok());
    writer.setMetadata(recipe.metadata);
    EXPECT_TRUE(writer.startWriting());
    // The order matters. Inputs and metadata are given before startWriting, the session starts
    // after it, and samples are refused until a session has started.
    writer.startSession(MediaTime::zero());
    // The frame number indexes the shared clip, so a recipe can ask for at most 30 frames.
    for (int frame = 0; frame < recipe.frames; ++frame)
        EXPECT_TRUE(writer.appendVideo(*encodedSample(clip.accessUnits[size_t(frame)], frameTime(MediaTime::zero(), frame))));
    writer.markVideoFinished();
    return finish(writer);
}

std::vector<std::string> filesIn(const fs::path& folder) {
    // The order of a directory listing is unspecified, so callers compare the result with a single
    // name, its size or an empty list.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The bytes are taken with their length and not as a C string, so a zero byte in a box would show
// up as a difference.
std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// NAL unit types in a length-prefixed HEVC sample.
std::vector<int> nalTypes(const uint8_t* data, int size) {
    std::vector<int> types;
    int offset = 0;
    // Four length bytes and the first header byte have to be there before a unit can be read. An
    // empty or cut-off tail ends the loop.
    while (offset + 5 <= size) {
        const uint32_t length = uint32_t(data[offset]) << 24 | uint32_t(data[offset + 1]) << 16 |
                                uint32_t(data[offset + 2]) << 8 | data[offset + 3];
        // The type is the six bits below the top bit of the first header byte. For example 0x40
        // gives 32, the video parameter set.
        types.push_back((data[offset + 4] >> 1) & 0x3f);
        // The length counts the NAL header and payload but not its own four bytes, so a unit of
        // length 10 moves the offset by 14.
        offset += 4 + int(length);
    }
    return types;
}

// RMS difference between a decoded channel and the tone 0.5 sin(2 pi f (t + lead))
// over [from, to): small only when the tone sits at its own time.
double toneError(const test::DecodedAudio& audio, int channel, double frequency, double lead, double from, double to) {
    double sum = 0;
    int64_t count = 0;
    // Seconds become sample indexes counted from the first decoded sample, and the end is limited
    // to the samples that exist.
    for (int64_t i = int64_t(from * audio.sampleRate); i < int64_t(to * audio.sampleRate) && i < audio.frameCount(); ++i) {
        // The time includes where the decoded audio begins, so a track that starts late is
        // compared with the tone of its real time.
        const double t = audio.firstSampleSeconds + double(i) / audio.sampleRate;
        // The lead is how far the tone had already run at time 0. A tone cut by 0.1 s at the
        // session start needs a lead of 0.1.
        const double expected = 0.5 * std::sin(2 * std::numbers::pi * frequency * (t + lead));
        const double difference = audio.samples[size_t(i) * size_t(audio.channels) + size_t(channel)] - expected;
        sum += difference * difference;
        ++count;
    }
    // With no samples to compare the result is 1.0, far above the 0.05 that the tests allow, so
    // missing audio cannot pass. For scale, silence gives about 0.35 and a tone half a period off
    // about 0.71.
    return count ? std::sqrt(sum / double(count)) : 1.0;
}

// --- The recording: two views, AAC, stereo boxes, metadata ---------------

// One recording written once for the suite, as a capture writes it: a
// capture clock far from zero, audio starting a little before the session.
class MovieWriterRecording : public ::testing::Test {
protected:
    // A failed ASSERT only leaves this function. The outcome then stays at Unknown, and SetUp
    // reports that for any test that still runs.
    static void SetUpTestSuite() {
        s_directory = std::make_unique<TemporaryDirectory>();
        s_path = s_directory->file("recording.mov");
        const StereoClip& clip = twoViewClip();
        auto created = MovieWriter::create(s_path, MovieFileType::QuickTimeMovie);
        ASSERT_TRUE(created.ok()) << created.error().description;
        MovieWriter& writer = *created.value();

        MovieVideoInputSettings video = videoSettings(clip, true);
        // In order these are the hero eye, the baseline in micrometres, the disparity adjustment
        // and the horizontal field of view in thousandths of a degree. StereoBoxesHoldTheSettings
        // looks for the same four values.
        video.stereo = StereoVideoMetadata{StereoView::Left, 19240, 200, 63400};
        video.rotationDegrees = 180;
        video.taggedCharacteristics = {kMultiview, kFieldOfView};
        ASSERT_TRUE(writer.canAddAudioInput(aacSettings()));
        // Audio is added before video here, and still the tests find the video in trak[0] and the
        // audio in trak[1]. The order of the tracks does not follow the order of these calls.
        ASSERT_TRUE(writer.addAudioInput(aacSettings()).ok());
        ASSERT_TRUE(writer.addVideoInput(video).ok());
        writer.setMetadata({{"com.apple.quicktime.make", "Lumo"}, {"com.apple.quicktime.model", "Stereo Rig 2"}});
        ASSERT_TRUE(writer.startWriting());
        ASSERT_EQ(writer.status(), MovieWriter::Status::Writing);
        // This time becomes 0 in the movie, so a frame at 1000.5 s on the capture clock gets time
        // stamp 0.
        writer.startSession(kStart);
        EXPECT_TRUE(writer.isReadyForMoreVideo());
        EXPECT_TRUE(writer.isReadyForMoreAudio());

        // The tone begins 0.1 s before the session and lasts 1.1 s, so it ends one second into the
        // session together with the 30 frames.
        const auto audio = test::makeSineAudio(1.1, 48000, 2, 437, kStart - MediaTime::make(1, 10));
        size_t nextAudio = 0;
        for (size_t frame = 0; frame < clip.accessUnits.size(); ++frame) {
            const MediaTime time = frameTime(kStart, int(frame));
            // Audio up to this frame first, as a capture delivers it.
            while (nextAudio < audio.size() && audio[nextAudio]->presentationTimeStamp() <= time) {
                // A buffer that ends at or before the session start is refused as a whole, and one
                // that crosses it is accepted and trimmed. With 1024-frame buffers 0.1 s is 4800
                // frames: buffers 0 to 3 end by frame 4096 and are refused, while buffer 4 covers
                // 4096 to 5120 and is taken.
                const bool before = audio[nextAudio]->presentationTimeStamp() + audio[nextAudio]->duration() <= kStart;
                EXPECT_EQ(writer.appendAudio(*audio[nextAudio]), !before) << "audio buffer " << nextAudio;
                ++nextAudio;
            }
            EXPECT_TRUE(writer.appendVideo(*encodedSample(clip.accessUnits[frame], time))) << "frame " << frame;
        }
        // Audio that starts after the last frame's time is still inside the session and has to be
        // accepted.
        for (; nextAudio < audio.size(); ++nextAudio)
            EXPECT_TRUE(writer.appendAudio(*audio[nextAudio]));
        writer.markVideoFinished();
        writer.markAudioFinished();
        EXPECT_FALSE(writer.isReadyForMoreVideo());
        s_outcome = finish(writer);
        // Probed once, after the writer has completed. The tests of this suite share the result
        // and only read it.
        s_probe = test::probeMovie(s_path);
    }
    // Destroying the directory object removes the recording, so this waits until the last test of
    // the suite is done.
    static void TearDownTestSuite() { s_directory.reset(); }

    void SetUp() override {
        // Repeated before each test: if the recording did not complete, its error is shown here
        // instead of a row of confusing box failures.
        ASSERT_EQ(s_outcome.status, MovieWriter::Status::Completed)
            << (s_outcome.error ? s_outcome.error->description : "no error");
        ASSERT_TRUE(s_probe.ok()) << s_probe.error;
    }

    static inline const MediaTime kStart = MediaTime::make(600300, 600);  // 1000.5 s on the capture clock
    // Static, because googletest makes a new fixture object for each test while the recording is
    // made once. Inline lets the members be defined inside the class.
    static inline std::unique_ptr<TemporaryDirectory> s_directory;
    static inline std::string s_path;
    static inline Outcome s_outcome;
    static inline test::MovieProbe s_probe;
};

TEST_F(MovieWriterRecording, FinishesOnceOnItsOwnThreadAndLeavesOnlyTheMovie) {
    EXPECT_EQ(s_outcome.completions, 1);
    EXPECT_TRUE(s_outcome.completedOnOwnThread);
    EXPECT_FALSE(s_outcome.error.has_value());
    // The temporary file used while writing must be gone: only the finished movie may remain in
    // the folder.
    EXPECT_EQ(filesIn(s_directory->path()), std::vector<std::string>{"recording.mov"});
}

TEST_F(MovieWriterRecording, HasOneTwoLayerHevcTrackAndOneAacTrack) {
    // FFmpeg names this demuxer with a comma-separated list of formats that begins with mov, so
    // the test looks for that at position 0.
    EXPECT_EQ(s_probe.formatName.find("mov"), 0u);
    ASSERT_EQ(s_probe.count("video"), 1);
    ASSERT_EQ(s_probe.count("audio"), 1);
    const test::StreamProbe& video = *s_probe.firstStream("video");
    EXPECT_EQ(video.codecName, "hevc");
    // The hvc1 tag promises that the parameter sets are in the sample entry.
    // SamplesCarryNoParameterSetsTheSampleEntryHolds checks the other half of that promise.
    EXPECT_EQ(video.codecTag, "hvc1");
    EXPECT_EQ(video.width, kWidth);
    EXPECT_EQ(video.height, kHeight);
    EXPECT_TRUE(video.multilayer);
    EXPECT_EQ(video.timeBaseDenominator, 90000);
    EXPECT_EQ(video.colorPrimaries, "bt709");
    EXPECT_EQ(video.colorTransfer, "bt709");
    EXPECT_EQ(video.colorSpace, "bt709");

    // hvcC describes the base layer and lhvC the second one. A player that knows only hvcC still
    // shows the base view, so a lost lhvC is easily missed without this check.
    const auto hvcC = readBox(s_path, "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/hvcC");
    const auto lhvC = readBox(s_path, "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/lhvC");
    ASSERT_TRUE(hvcC.has_value());
    ASSERT_TRUE(lhvC.has_value()) << "the second layer's configuration is missing";
    EXPECT_EQ((*lhvC)[0], 1) << "configurationVersion";
}

TEST_F(MovieWriterRecording, FramesKeepTheirTimesAndKeyFlags) {
    const test::StreamProbe& video = *s_probe.firstStream("video");
    const StereoClip& clip = twoViewClip();
    ASSERT_EQ(video.pts.size(), clip.accessUnits.size());
    for (size_t frame = 0; frame < video.pts.size(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        EXPECT_EQ(video.pts[frame], int64_t(frame) * 3000) << "session start is time 0, 1/30 s is 3000 ticks";
        EXPECT_EQ(video.keyFrames[frame], clip.accessUnits[frame].isKeyFrame);
    }
    EXPECT_TRUE(video.keyFrames[0]);
    // The last frame's duration counts too: 30 frames of 3000 ticks are 90000 ticks, one second.
    // Without it the track would end at 29/30 s.
    EXPECT_NEAR(video.durationSeconds, 1.0, 1e-6);
}

TEST_F(MovieWriterRecording, SamplesCarryNoParameterSetsTheSampleEntryHolds) {
    AVFormatContext* raw = nullptr;
    ASSERT_EQ(avformat_open_input(&raw, s_path.c_str(), nullptr, nullptr), 0);
    // Ownership passes to the handle right after opening, so the input is closed on every way out
    // of the test.
    InputFormatContextPtr input(raw);
    PacketPtr packet = makePacket();
    int samples = 0;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            // HEVC types 32, 33 and 34 are the video, sequence and picture parameter sets. The
            // encoder repeats them before key frames, so the writer has to take them out of the
            // samples.
            for (int type : nalTypes(packet->data, packet->size))
                EXPECT_TRUE(type < 32 || type > 34) << "sample " << samples << " holds NAL type " << type;
            ++samples;
        }
        // av_read_frame gives a new reference each time, so the old one is released before the
        // packet is used again.
        av_packet_unref(packet.get());
    }
    // One sample for each access unit; if the two layers were stored as separate samples, this
    // would be 60.
    EXPECT_EQ(samples, kFramesPerSecond);
}

TEST_F(MovieWriterRecording, BothViewsDecodeAsTheirEyes) {
    const auto views = test::decodeAllViews(s_path);
    ASSERT_EQ(views.size(), 2u) << "the decoder should return two views";
    const StereoClip& clip = twoViewClip();
    for (const auto& [viewId, frames] : views) {
        SCOPED_TRACE("view id " + std::to_string(viewId));
        // The id indexes the source pictures below, and 1 - viewId picks the other eye, so nothing
        // but 0 and 1 may get through.
        ASSERT_GE(viewId, 0);
        ASSERT_LT(viewId, 2);
        ASSERT_EQ(frames.size(), clip.accessUnits.size());
        // x265 signals view 0 as the left eye; the decoder must say so, not be assumed to.
        EXPECT_EQ(frames[0].eye, viewId == 0 ? StereoView::Left : StereoView::Right);
        for (size_t frame = 0; frame < frames.size(); ++frame) {
            const auto& own = clip.sourceBgra[size_t(viewId)][frame];
            const auto& other = clip.sourceBgra[size_t(1 - viewId)][frame];
            // Two limits are needed. Above 35 dB the frame matches its own eye at its own time,
            // and below 20 dB it does not match the other eye. A file with one view stored twice
            // would fail the second limit.
            EXPECT_GT(test::psnr(frames[frame].bgra, own, kWidth, kHeight), 35.0) << "frame " << frame;
            EXPECT_LT(test::psnr(frames[frame].bgra, other, kWidth, kHeight), 20.0) << "frame " << frame;
        }
    }
}

TEST_F(MovieWriterRecording, StereoBoxesHoldTheSettings) {
    const std::string entry = "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/";
    const auto stri = readBox(s_path, entry + "vexu/eyes/stri");
    const auto hero = readBox(s_path, entry + "vexu/eyes/hero");
    const auto blin = readBox(s_path, entry + "vexu/eyes/cams/blin");
    const auto dadj = readBox(s_path, entry + "vexu/eyes/cmfy/dadj");
    const auto hfov = readBox(s_path, entry + "hfov");
    ASSERT_TRUE(stri && hero && blin && dadj && hfov);
    // Four bytes of version and flags come first, then one byte of bits. The lowest two bits say
    // that the left and right eye views are present, hence 0x03.
    EXPECT_EQ(stri->size(), 5u);
    EXPECT_EQ(stri->back(), 0x03) << "both eyes present, not swapped";
    EXPECT_EQ(hero->back(), 1) << "left hero eye";
    // Offset 4 skips the version and flags in blin and dadj. hfov has no such field, so its value
    // is read at offset 0.
    EXPECT_EQ(test::readU32(*blin, 4), 19240u);
    EXPECT_EQ(int32_t(test::readU32(*dadj, 4)), 200);
    EXPECT_EQ(test::readU32(*hfov, 0), 63400u);

    // The same values are read again through FFmpeg, which shows that the boxes are nested so that
    // a demuxer finds them, not just that the bytes are right.
    const test::StreamProbe& video = *s_probe.firstStream("video");
    ASSERT_TRUE(video.stereo.has_value());
    EXPECT_EQ(video.stereo->view, "packed");
    EXPECT_EQ(video.stereo->primaryEye, "left");
    EXPECT_EQ(video.stereo->baselineMicrometers, 19240u);
    EXPECT_EQ(video.stereo->horizontalDisparityAdjustment, 200);
    EXPECT_EQ(video.stereo->horizontalFieldOfViewMillidegrees, 63400u);
}

TEST_F(MovieWriterRecording, TrackUserDataTagsTheCharacteristics) {
    std::vector<std::string> tags;
    // Each characteristic has a tagc box of its own, and readBoxes returns them in file order, so
    // the comparison also fixes their order.
    for (const auto& payload : test::readBoxes(s_path, "moov/trak[0]/udta/tagc"))
        tags.push_back(text(payload));
    EXPECT_EQ(tags, (std::vector<std::string>{kMultiview, kFieldOfView}));
    EXPECT_TRUE(test::readBoxes(s_path, "moov/trak[1]/udta/tagc").empty()) << "the audio track is not tagged";
}

TEST_F(MovieWriterRecording, MovieMetadataHoldsMakeAndModelOnly) {
    EXPECT_EQ(s_probe.metadata.at("com.apple.quicktime.make"), "Lumo");
    EXPECT_EQ(s_probe.metadata.at("com.apple.quicktime.model"), "Stereo Rig 2");
    const auto keys = readBox(s_path, "moov/udta/meta/keys");
    ASSERT_TRUE(keys.has_value());
    // After four bytes of version and flags comes the number of keys. Exactly 2 shows that the
    // muxer added none.
    EXPECT_EQ(test::readU32(*keys, 4), 2u) << "no encoder or creation_time key besides ours";
    std::vector<std::string> keyOrder;
    for (const auto& entry : test::readBoxes(s_path, "moov/udta/meta/keys/mdta"))
        keyOrder.push_back(text(entry));
    EXPECT_EQ(keyOrder, (std::vector<std::string>{"com.apple.quicktime.make", "com.apple.quicktime.model"}));
    EXPECT_EQ(s_probe.metadata.count("encoder"), 0u);
    const auto mvhd = readBox(s_path, "moov/mvhd");
    ASSERT_TRUE(mvhd.has_value());
    // Version 1 stores the creation time in 64 bits, read here as two halves, and version 0 stores
    // it in 32 bits. Both follow the version and flags at offset 4.
    const uint64_t created = (*mvhd)[0] == 1 ? uint64_t(test::readU32(*mvhd, 4)) << 32 | test::readU32(*mvhd, 8)
                                             : test::readU32(*mvhd, 4);
    // The limit is about 114 years after 1904. A zero time falls below it, and so does a
    // present-day time counted from 1970 by mistake, at around 1.7 thousand million.
    EXPECT_GT(created, 3'600'000'000ull) << "the movie has a creation time (seconds since 1904)";
}

TEST_F(MovieWriterRecording, RotationBy180IsTheTrackMatrix) {
    const test::StreamProbe& video = *s_probe.firstStream("video");
    ASSERT_TRUE(video.rotationDegrees.has_value());
    EXPECT_NEAR(*video.rotationDegrees, 180.0, 1e-6);
    const auto tkhd = readBox(s_path, "moov/trak[0]/tkhd");
    ASSERT_TRUE(tkhd.has_value());
    // The matrix follows the times, duration, layer and volume fields. Version 1 has two times and
    // a duration of 8 bytes instead of 4, which adds 12 bytes: 40 becomes 52.
    const size_t matrix = (*tkhd)[0] == 1 ? 52 : 40;
    // Matrix entries are 16.16 fixed point, so 1 is 0x00010000 and -1 is 0xffff0000. A half turn
    // negates both axes.
    EXPECT_EQ(test::readU32(*tkhd, matrix), 0xffff0000u) << "a = -1";
    EXPECT_EQ(test::readU32(*tkhd, matrix + 16), 0xffff0000u) << "d = -1";
}

TEST_F(MovieWriterRecording, AudioCoversTheSessionWithTheTone) {
    const test::StreamProbe& audio = *s_probe.firstStream("audio");
    EXPECT_EQ(audio.codecName, "aac");
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    // The tolerance is a little more than one AAC packet, as 1024 samples at 48000 Hz last 21.3
    // ms. Had the early 0.1 s been kept, the track would last 1.1 s and fail.
    EXPECT_NEAR(audio.durationSeconds, 1.0, 0.025) << "audio before the session start is cut off";

    const test::DecodedAudio decoded = test::decodeAudio(s_path);
    ASSERT_EQ(decoded.channels, 2);
    // The decoded audio has to begin at time 0, so the encoder's priming samples must not show up
    // as a delay.
    EXPECT_NEAR(decoded.firstSampleSeconds, 0.0, 0.001);
    EXPECT_NEAR(double(decoded.frameCount()) / decoded.sampleRate, 1.0, 0.025);
    // A sine of amplitude 0.5 has an RMS of about 0.354. The range from 0.1 to 0.9 s keeps away
    // from both ends of the track.
    const double toneRms = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(decoded.rms(0.1, 0.9, 0), toneRms, 0.03);
    EXPECT_NEAR(decoded.rms(0.1, 0.9, 1), toneRms, 0.03);
    // The first 0.1 s of the tone came before the session and was cut off.
    EXPECT_LT(toneError(decoded, 0, 437, 0.1, 0.2, 0.4), 0.05) << "audio is off its time";
}

// --- Stereo boxes, rotation and colour, case by case ---------------------

struct StereoCase {
    const char* name;
    StereoVideoMetadata stereo;
    MovieFileType fileType;
};

// Googletest finds this by argument lookup and prints the row's name on a failure instead of its
// raw bytes.
void PrintTo(const StereoCase& row, std::ostream* out) { *out << row.name; }

class MovieWriterStereoBoxes : public ::testing::TestWithParam<StereoCase> {};

TEST_P(MovieWriterStereoBoxes, WritesWhatIsSetAndNothingElse) {
    const StereoCase& row = GetParam();
    TemporaryDirectory directory;
    // The extension follows the file type, so the movie's name and its contents agree.
    const std::string path = directory.file(row.fileType == MovieFileType::Mpeg4 ? "stereo.mp4" : "stereo.mov");
    MovieRecipe recipe;
    recipe.stereo = row.stereo;
    recipe.fileType = row.fileType;
    const Outcome outcome = writeSmallMovie(path, recipe);
    ASSERT_EQ(outcome.status, MovieWriter::Status::Completed) << (outcome.error ? outcome.error->description : "");

    const std::string eyes = "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/vexu/eyes/";
    const auto stri = readBox(path, eyes + "stri");
    ASSERT_TRUE(stri.has_value()) << "no vexu/eyes/stri";
    EXPECT_EQ(stri->back(), 0x03);

    const auto hero = readBox(path, eyes + "hero");
    // The box stores 1 for left and 2 for right. Zero stands for an unset hero eye, in which case
    // the box itself must be missing.
    const int expectedHero = row.stereo.heroEye == StereoView::Left ? 1 : row.stereo.heroEye == StereoView::Right ? 2 : 0;
    ASSERT_EQ(hero.has_value(), expectedHero != 0);
    if (hero) {
        EXPECT_EQ(hero->back(), expectedHero);
    }

    const auto blin = readBox(path, eyes + "cams/blin");
    // Zero means not set for the baseline, the disparity and the field of view, so their boxes
    // must be left out instead of being written with a zero.
    ASSERT_EQ(blin.has_value(), row.stereo.baselineMicrometers != 0);
    if (blin) {
        EXPECT_EQ(test::readU32(*blin, 4), row.stereo.baselineMicrometers);
    }

    const auto dadj = readBox(path, eyes + "cmfy/dadj");
    ASSERT_EQ(dadj.has_value(), row.stereo.horizontalDisparityAdjustment != 0);
    if (dadj) {
        // The value is signed but is read as raw 32 bits. An adjustment of -150 is stored as
        // 0xffffff6a and gets its sign back through the cast.
        EXPECT_EQ(int32_t(test::readU32(*dadj, 4)), row.stereo.horizontalDisparityAdjustment);
    }

    const auto hfov = readBox(path, "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/hfov");
    ASSERT_EQ(hfov.has_value(), row.stereo.horizontalFieldOfViewMillidegrees != 0);
    if (hfov) {
        EXPECT_EQ(test::readU32(*hfov, 0), row.stereo.horizontalFieldOfViewMillidegrees);
    }

    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    const auto& stereo = probe.firstStream("video")->stereo;
    // Even the row that sets nothing yields stereo data here, since the eyes box is written for
    // two-layer video. Its adjustment and baseline then read as zero.
    ASSERT_TRUE(stereo.has_value());
    EXPECT_EQ(stereo->horizontalDisparityAdjustment, row.stereo.horizontalDisparityAdjustment);
    EXPECT_EQ(stereo->baselineMicrometers, row.stereo.baselineMicrometers);
}

// The rows cover both hero eyes, a negative adjustment, all fields unset and the other file type.
// The last argument names each test after its row, for example
// Cases/MovieWriterStereoBoxes.WritesWhatIsSetAndNothingElse/EyesOnly.
INSTANTIATE_TEST_SUITE_P(
    Cases, MovieWriterStereoBoxes,
    ::testing::Values(StereoCase{"HeroLeftEverything", {StereoView::Left, 19240, 200, 63400}, MovieFileType::QuickTimeMovie},
                      StereoCase{"HeroRightNegativeDisparity", {StereoView::Right, 65000, -150, 90000}, MovieFileType::QuickTimeMovie},
                      StereoCase{"EyesOnly", {StereoView::Unset, 0, 0, 0}, MovieFileType::QuickTimeMovie},
                      StereoCase{"Mpeg4File", {StereoView::Left, 19240, 200, 63400}, MovieFileType::Mpeg4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MovieWriterRotation, TrackMatrixTurnsClockwise) {
    struct Row {
        double degrees;
        uint32_t a, b, c, d;
    };
    // A point (x, y) goes to (ax + cy, bx + dy), with y pointing down. For 90 degrees a and d are
    // 0, b is 1 and c is -1, so (1, 0) goes to (0, 1): what pointed right now points down, a
    // clockwise turn.
    const Row rows[] = {
        {0, 0x00010000, 0, 0, 0x00010000},
        {90, 0, 0x00010000, 0xffff0000, 0},
        {180, 0xffff0000, 0, 0, 0xffff0000},
        {270, 0, 0xffff0000, 0x00010000, 0},
    };
    TemporaryDirectory directory;
    for (const Row& row : rows) {
        SCOPED_TRACE("rotation " + std::to_string(row.degrees));
        const std::string path = directory.file("rotated" + std::to_string(int(row.degrees)) + ".mov");
        MovieRecipe recipe;
        recipe.views = 1;
        recipe.rotationDegrees = row.degrees;
        ASSERT_EQ(writeSmallMovie(path, recipe).status, MovieWriter::Status::Completed);
        const auto tkhd = readBox(path, "moov/trak[0]/tkhd");
        ASSERT_TRUE(tkhd.has_value());
        const size_t matrix = (*tkhd)[0] == 1 ? 52 : 40;
        EXPECT_EQ(test::readU32(*tkhd, matrix), row.a);
        // The matrix is stored in rows of three, a b u, then c d v. With 4 bytes an entry, b is at
        // 4, c at 12 and d at 16.
        EXPECT_EQ(test::readU32(*tkhd, matrix + 4), row.b);
        EXPECT_EQ(test::readU32(*tkhd, matrix + 12), row.c);
        EXPECT_EQ(test::readU32(*tkhd, matrix + 16), row.d);
        const test::MovieProbe probe = test::probeMovie(path);
        const auto& rotation = probe.firstStream("video")->rotationDegrees;
        // A movie that is not turned may have no rotation at all in the probe, which counts as 0.
        EXPECT_NEAR(rotation.value_or(0), row.degrees, 1e-6);
    }
}

TEST(MovieWriterColour, ColrBoxNamesTheColourTags) {
    struct Row {
        VideoColorTags tags;
        uint16_t primaries, transfer, matrix;
        const char* transferName;
    };
    // The numbers are the standard code points: 1 for BT.709 in all three fields, 9 for the
    // BT.2020 primaries and matrix, and 18 for the HLG transfer, which FFmpeg calls arib-std-b67.
    const Row rows[] = {
        {{ColorPrimaries::BT709, TransferFunction::BT709, YCbCrMatrix::BT709}, 1, 1, 1, "bt709"},
        {{ColorPrimaries::BT2020, TransferFunction::HLG, YCbCrMatrix::BT2020}, 9, 18, 9, "arib-std-b67"},
    };
    TemporaryDirectory directory;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.transferName);
        const std::string path = directory.file(std::string(row.transferName) + ".mov");
        MovieRecipe recipe;
        recipe.views = 1;
        recipe.color = row.tags;
        ASSERT_EQ(writeSmallMovie(path, recipe).status, MovieWriter::Status::Completed);
        const auto colr = readBox(path, "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/colr");
        ASSERT_TRUE(colr.has_value());
        // Four bytes of type and three 16-bit values make 10 bytes; the check comes before the
        // reads so that they stay inside the box.
        ASSERT_GE(colr->size(), 10u);
        EXPECT_EQ(text({colr->begin(), colr->begin() + 4}), "nclc");
        // The values are big-endian: the bytes 0 and 9 give 9.
        EXPECT_EQ(((*colr)[4] << 8) | (*colr)[5], row.primaries);
        EXPECT_EQ(((*colr)[6] << 8) | (*colr)[7], row.transfer);
        EXPECT_EQ(((*colr)[8] << 8) | (*colr)[9], row.matrix);
        EXPECT_EQ(test::probeMovie(path).firstStream("video")->colorTransfer, row.transferName);
    }
}

TEST(MovieWriterLayers, SingleLayerVideoHasNoLhvC) {
    TemporaryDirectory directory;
    const std::string path = directory.file("mono.mov");
    MovieRecipe recipe;
    recipe.views = 1;
    ASSERT_EQ(writeSmallMovie(path, recipe).status, MovieWriter::Status::Completed);
    EXPECT_TRUE(readBox(path, "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/hvcC").has_value());
    // The lhvC box describes a second layer, so a movie with one view must not have it; with it
    // the probe would report a multilayer track.
    EXPECT_FALSE(readBox(path, "moov/trak[0]/mdia/minf/stbl/stsd/hvc1/lhvC").has_value());
    EXPECT_FALSE(test::probeMovie(path).firstStream("video")->multilayer);
    EXPECT_EQ(test::decodeAllViews(path).size(), 1u);
}

// An H.264 stream from libx264, parameter sets in band before each key frame.
StereoClip encodeH264Clip(int frames) {
    StereoClip clip;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        ADD_FAILURE() << "no libx264";
        return clip;
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so the frame index can serve as the time stamp below.
    context->time_base = AVRational{1, kFramesPerSecond};
    // Every second frame is a key frame, which gives the pattern true, false, true, false, true,
    // false that the test expects of six frames.
    context->gop_size = 2;
    // Without B-frames pictures come out in display order. encodedSample sets no decoding time, so
    // it needs that.
    context->max_b_frames = 0;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    context->log_level_offset = AV_LOG_DEBUG - AV_LOG_INFO;  // quiet about its statistics
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        ADD_FAILURE() << "libx264 did not open";
        return clip;
    }
    PacketPtr packet = makePacket();
    // Takes packets until the encoder has none ready. Wanting more input and having reached the
    // end both stop the loop, so it serves after each frame and after the flush.
    auto receive = [&] {
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            EncodedUnit unit;
            unit.bytes.assign(packet->data, packet->data + packet->size);
            unit.isKeyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            clip.accessUnits.push_back(std::move(unit));
            av_packet_unref(packet.get());
        }
    };
    for (int index = 0; index < frames; ++index) {
        // A new frame for each picture, because the encoder may still hold a reference to the last
        // one's buffers.
        FramePtr frame = makeFrame();
        frame->width = kWidth;
        frame->height = kHeight;
        frame->format = AV_PIX_FMT_YUV420P;
        av_frame_get_buffer(frame.get(), 0);
        for (int plane = 0; plane < 3; ++plane) {
            const std::vector<uint8_t> samples = makePlane(0, index, plane);
            const int w = plane == 0 ? kWidth : kWidth / 2;
            // FFmpeg may pad its rows for alignment, so linesize can be larger than the width and
            // the plane has to be copied row by row.
            for (int y = 0; y < (plane == 0 ? kHeight : kHeight / 2); ++y)
                std::memcpy(frame->data[plane] + y * frame->linesize[plane], samples.data() + size_t(y) * w, size_t(w));
        }
        frame->pts = index;
        avcodec_send_frame(context.get(), frame.get());
        receive();
    }
    // A null frame starts draining; the receive call after it collects whatever the encoder still
    // held.
    avcodec_send_frame(context.get(), nullptr);
    receive();
    // The SPS and PPS ahead of the first key frame are the track's parameter sets.
    const std::vector<uint8_t>& first = clip.accessUnits.at(0).bytes;
    size_t at = 0;
    while (at + 4 < first.size()) {
        const bool startCode = first[at] == 0 && first[at + 1] == 0 && first[at + 2] == 1;
        // In H.264 the low five bits of the byte after the start code are the NAL type, and 5 is
        // an IDR slice. All that comes before the first such slice is kept as the parameter sets;
        // if none is found they stay empty, which the test checks for.
        if (startCode && (first[at + 3] & 0x1f) == 5) {
            clip.parameterSets.assign(first.begin(), first.begin() + std::ptrdiff_t(at));
            break;
        }
        ++at;
    }
    return clip;
}

TEST(MovieWriterLayers, H264TrackIsAvc1WithItsSetsInTheSampleEntry) {
    const StereoClip clip = encodeH264Clip(6);
    ASSERT_EQ(clip.accessUnits.size(), 6u);
    ASSERT_FALSE(clip.parameterSets.empty());
    TemporaryDirectory directory;
    const std::string path = directory.file("avc.mov");
    auto created = MovieWriter::create(path, MovieFileType::QuickTimeMovie);
    ASSERT_TRUE(created.ok());
    MovieWriter& writer = *created.value();
    // The helper fills in HEVC, so the codec is replaced before the input is added.
    MovieVideoInputSettings settings = videoSettings(clip, false);
    settings.codec = VideoCodecType::H264;
    ASSERT_TRUE(writer.addVideoInput(settings).ok());
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    for (size_t frame = 0; frame < clip.accessUnits.size(); ++frame)
        ASSERT_TRUE(writer.appendVideo(*encodedSample(clip.accessUnits[frame], frameTime(MediaTime::zero(), int(frame)))));
    ASSERT_EQ(finish(writer).status, MovieWriter::Status::Completed);

    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_EQ(probe.firstStream("video")->codecTag, "avc1");
    EXPECT_EQ(probe.firstStream("video")->keyFrames, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_TRUE(readBox(path, "moov/trak[0]/mdia/minf/stbl/stsd/avc1/avcC").has_value());
    const auto views = test::decodeAllViews(path);
    ASSERT_EQ(views.size(), 1u);
    // The count is checked first because frame 5 is indexed below.
    ASSERT_EQ(views.begin()->second.size(), 6u);
    const std::vector<uint8_t> planes[3] = {makePlane(0, 5, 0), makePlane(0, 5, 1), makePlane(0, 5, 2)};
    // The last frame is compared because it is predicted from the one before it: damage to frame 4
    // or a wrong order would show here too.
    EXPECT_GT(test::psnr(views.begin()->second[5].bgra, toBgra(planes), kWidth, kHeight), 30.0);
}

TEST(MovieWriterLayers, MovieWithoutSamplesStillCompletes) {
    TemporaryDirectory directory;
    const std::string path = directory.file("empty.mov");
    auto created = MovieWriter::create(path, MovieFileType::QuickTimeMovie);
    ASSERT_TRUE(created.ok());
    MovieWriter& writer = *created.value();
    MovieVideoInputSettings settings = videoSettings(twoViewClip(), true);
    // A tag is set although the track will be left out, so finishing also has to cope with a
    // characteristic that has no track to go to.
    settings.taggedCharacteristics = {kMultiview};
    ASSERT_TRUE(writer.addVideoInput(settings).ok());
    ASSERT_TRUE(writer.addAudioInput(aacSettings()).ok());
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    // Neither input is marked finished, so finishWriting has to end them itself.
    const Outcome outcome = finish(writer);
    ASSERT_EQ(outcome.status, MovieWriter::Status::Completed) << (outcome.error ? outcome.error->description : "");
    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok()) << probe.error;
    EXPECT_TRUE(probe.streams.empty()) << "tracks without samples are left out";
}

// --- Audio: formats, rates and a hole in the input ------------------------

struct AudioCase {
    const char* name;
    int inputRate;
    int inputChannels;
    AudioData::SampleFormat format;
    int trackChannels;
    double gapStartSeconds;  // < 0: no gap
};

void PrintTo(const AudioCase& row, std::ostream* out) { *out << row.name; }

class MovieWriterAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(MovieWriterAudio, TrackIsContinuousAndHoldsTheTone) {
    const AudioCase& row = GetParam();
    TemporaryDirectory directory;
    const std::string path = directory.file("audio.mov");
    auto created = MovieWriter::create(path, MovieFileType::QuickTimeMovie);
    ASSERT_TRUE(created.ok());
    MovieWriter& writer = *created.value();
    ASSERT_TRUE(writer.addAudioInput(aacSettings(row.trackChannels)).ok());
    ASSERT_TRUE(writer.addVideoInput(videoSettings(twoViewClip(), true)).ok());
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    // One video frame is enough to give the video input a sample; the test is about the audio
    // beside it.
    ASSERT_TRUE(writer.appendVideo(*encodedSample(twoViewClip().accessUnits[0], MediaTime::zero())));

    const auto buffers = test::makeSineAudio(1.0, row.inputRate, row.inputChannels, 1000, MediaTime::zero(), row.format);
    const double gapEnd = row.gapStartSeconds + 0.25;
    for (const auto& buffer : buffers) {
        const double start = buffer->presentationTimeStamp().seconds();
        // Buffers are lost whole, by their start time. With the gap at 0.4 s those that start from
        // 0.4 up to 0.65 s are skipped. Later ones keep their time stamps, and those are how the
        // writer can tell that something is missing.
        if (row.gapStartSeconds >= 0 && start >= row.gapStartSeconds && start < gapEnd)
            continue;  // buffers the capture lost
        EXPECT_TRUE(writer.appendAudio(*buffer));
    }
    const Outcome outcome = finish(writer);
    ASSERT_EQ(outcome.status, MovieWriter::Status::Completed) << (outcome.error ? outcome.error->description : "");

    const test::MovieProbe probe = test::probeMovie(path);
    const test::StreamProbe* audio = probe.firstStream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->sampleRate, 48000);
    EXPECT_EQ(audio->channels, row.trackChannels);
    // The duration is the same with and without a gap, so the lost time has to be filled in.
    // Joining the remaining buffers together would make the track about a quarter of a second
    // shorter.
    EXPECT_NEAR(audio->durationSeconds, 1.0, 0.025);

    const test::DecodedAudio decoded = test::decodeAudio(path);
    const double toneRms = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(decoded.rms(0.05, 0.2), toneRms, 0.03) << "tone before any gap";
    // The last channel is checked, which is channel 1 for a stereo track and 0 for mono. From a
    // mono source this shows that the tone reached the second channel.
    EXPECT_NEAR(decoded.rms(0.8, 0.95, row.trackChannels - 1), toneRms, 0.03) << "tone at its own time after a gap";
    EXPECT_LT(toneError(decoded, 0, 1000, 0, 0.1, 0.3), 0.05) << "audio is off its time";
    // Loudness alone would miss a shift in time. The tone has a period of 1 ms, so being a quarter
    // of a millisecond late already gives an error of about 0.5.
    EXPECT_LT(toneError(decoded, row.trackChannels - 1, 1000, 0, 0.8, 0.95), 0.05) << "audio after the gap is off its time";
    if (row.gapStartSeconds >= 0) {
        // The lost buffers cover whole 1024-frame steps from the gap start.
        const double lostFrom = std::ceil(row.gapStartSeconds * row.inputRate / 1024) * 1024 / row.inputRate;
        EXPECT_LT(decoded.rms(lostFrom + 0.03, lostFrom + 0.2), 0.02) << "silence where input was missing";
    }
}

// Between them the rows cover both sample formats, resampling from 44100 Hz, going from mono to
// stereo and back, and the gap.
INSTANTIATE_TEST_SUITE_P(
    Cases, MovieWriterAudio,
    ::testing::Values(AudioCase{"Float48kStereo", 48000, 2, AudioData::SampleFormat::Float32, 2, -1},
                      AudioCase{"Int16At44kMonoToStereo", 44100, 1, AudioData::SampleFormat::Int16, 2, -1},
                      AudioCase{"StereoToMono", 48000, 2, AudioData::SampleFormat::Float32, 1, -1},
                      AudioCase{"LostBuffersBecomeSilence", 48000, 2, AudioData::SampleFormat::Int16, 2, 0.4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MovieWriterAudioInput, RefusesWhatItCannotEncode) {
    TemporaryDirectory directory;
    auto created = MovieWriter::create(directory.file("a.mov"), MovieFileType::QuickTimeMovie);
    ASSERT_TRUE(created.ok());
    MovieWriter& writer = *created.value();
    struct Row {
        const char* name;
        MovieAudioInputSettings settings;
        bool accepted;
    };
    const uint32_t linearPcm = 0x6c70636d;  // 'lpcm'
    // The rows with aacSettings change the channels or the rate, and the other two rows the format
    // and the bit rate, so a wrong answer points to one rule.
    const Row rows[] = {
        {"aac stereo 48k", aacSettings(2, 48000), true},
        {"aac mono 44.1k", aacSettings(1, 44100), true},
        {"linear pcm", {linearPcm, 2, 48000, 0}, false},
        {"odd rate", aacSettings(2, 47000), false},
        {"fractional rate", aacSettings(2, 48000.5), false},
        {"no channels", aacSettings(0, 48000), false},
        {"six channels", aacSettings(6, 48000), false},
        {"negative bit rate", {MovieAudioInputSettings::kFormatMPEG4AAC, 2, 48000, -1}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Asking does not add anything. Both accepted rows are asked of the same writer, and the
        // second could not be accepted if the first had taken the one audio slot.
        EXPECT_EQ(writer.canAddAudioInput(row.settings), row.accepted);
    }
    ASSERT_TRUE(writer.addAudioInput(aacSettings()).ok());
    EXPECT_FALSE(writer.canAddAudioInput(aacSettings())) << "one audio input";
    // addAudioInput applies the same limit itself, so a caller that does not ask first gets an
    // error and not a second track.
    EXPECT_FALSE(writer.addAudioInput(aacSettings()).ok());
}

// --- What is dropped -------------------------------------------------------

TEST(MovieWriterSession, DropsSamplesOutsideTheSession) {
    TemporaryDirectory directory;
    const std::string path = directory.file("session.mov");
    auto created = MovieWriter::create(path, MovieFileType::QuickTimeMovie);
    ASSERT_TRUE(created.ok());
    MovieWriter& writer = *created.value();
    const StereoClip& clip = twoViewClip();
    ASSERT_TRUE(writer.addVideoInput(videoSettings(clip, true)).ok());
    ASSERT_TRUE(writer.addAudioInput(aacSettings()).ok());
    // Picture and time are chosen separately, so that a test can offer a good frame at a wrong
    // time.
    const auto unit = [&](int frame, MediaTime time) { return encodedSample(clip.accessUnits[size_t(frame)], time); };
    const MediaTime start = MediaTime::make(10, 1);
    const auto tone = test::makeSineAudio(0.1, 48000, 2, 440, start);

    // The checks run in the order of a writer's life, on one writer. A refused sample must leave
    // no trace, because the same frame 0 is accepted as soon as the session has started.
    EXPECT_FALSE(writer.appendVideo(*unit(0, start))) << "before startWriting";
    ASSERT_TRUE(writer.startWriting());
    EXPECT_FALSE(writer.appendVideo(*unit(0, start))) << "before startSession";
    EXPECT_FALSE(writer.appendAudio(*tone[0])) << "before startSession";
    writer.startSession(start);
    EXPECT_FALSE(writer.appendVideo(*unit(0, start - MediaTime::make(1, 30)))) << "before the session start";
    EXPECT_TRUE(writer.appendVideo(*unit(0, start)));
    // Two samples at one time would give the first a duration of zero, so times have to increase.
    // The same picture is accepted on the next line, one frame later.
    EXPECT_FALSE(writer.appendVideo(*unit(1, start))) << "a decode time not after the last one";
    EXPECT_TRUE(writer.appendVideo(*unit(1, frameTime(start, 1))));
    EXPECT_TRUE(writer.appendAudio(*tone[0]));
    // The writer keeps track of how far the audio has got, and a buffer that lies wholly before
    // that point adds nothing.
    EXPECT_FALSE(writer.appendAudio(*tone[0])) << "audio already written";
    const SampleBufferRef image = SampleBuffer::makeWithImage(PixelBuffer::create(PixelFormat::BGRA32, 16, 16), {});
    // An uncompressed image is neither encoded video nor PCM, so both append calls have to turn it
    // away without failing the writer.
    EXPECT_FALSE(writer.appendVideo(*image)) << "not an encoded sample";
    EXPECT_FALSE(writer.appendAudio(*image)) << "not PCM";
    writer.markVideoFinished();
    EXPECT_FALSE(writer.isReadyForMoreVideo());
    EXPECT_FALSE(writer.appendVideo(*unit(2, frameTime(start, 2)))) << "after markVideoFinished";
    // Ending the video leaves the audio open: the two inputs finish independently.
    EXPECT_TRUE(writer.isReadyForMoreAudio());
    const Outcome outcome = finish(writer);
    ASSERT_EQ(outcome.status, MovieWriter::Status::Completed);
    EXPECT_FALSE(writer.appendAudio(*tone[1])) << "after finish";
    EXPECT_FALSE(writer.isReadyForMoreAudio());
    // Of all the frames offered two were accepted, so exactly two may be in the file.
    EXPECT_EQ(test::probeMovie(path).firstStream("video")->frameCount, 2);
}

TEST(MovieWriterSession, VideoAndAudioFromTwoThreadsAtOnce) {
    TemporaryDirectory directory;
    const std::string path = directory.file("threads.mov");
    auto created = MovieWriter::create(path, MovieFileType::QuickTimeMovie);
    ASSERT_TRUE(created.ok());
    MovieWriter& writer = *created.value();
    // Fetched before the threads start, so the clip is already encoded when they run.
    const StereoClip& clip = twoViewClip();
    ASSERT_TRUE(writer.addVideoInput(videoSettings(clip, true)).ok());
    ASSERT_TRUE(writer.addAudioInput(aacSettings()).ok());
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    const auto tone = test::makeSineAudio(1.0, 48000, 2, 440, MediaTime::zero());
    // Each counter adds the returned bool, 1 for a sample that was taken. After the joins they
    // have to equal the numbers offered, so a sample dropped through a race would show.
    std::atomic<int> videoWritten{0};
    std::atomic<int> audioWritten{0};
    std::thread videoThread([&] {
        for (size_t frame = 0; frame < clip.accessUnits.size(); ++frame)
            videoWritten += writer.appendVideo(*encodedSample(clip.accessUnits[frame], frameTime(MediaTime::zero(), int(frame))));
    });
    std::thread audioThread([&] {
        for (const auto& buffer : tone)
            audioWritten += writer.appendAudio(*buffer);
    });
    // Both threads are joined before finish, because an append that came after finishing would be
    // refused.
    videoThread.join();
    audioThread.join();
    EXPECT_EQ(videoWritten, int(clip.accessUnits.size()));
    EXPECT_EQ(audioWritten, int(tone.size()));
    ASSERT_EQ(finish(writer).status, MovieWriter::Status::Completed);
    const test::MovieProbe probe = test::probeMovie(path);
    ASSERT_TRUE(probe.ok());
    EXPECT_EQ(probe.firstStream("video")->frameCount, int64_t(clip.accessUnits.size()));
    EXPECT_NEAR(probe.firstStream("audio")->durationSeconds, 1.0, 0.025);
    // Both views still have to decode, which would fail if samples from the two threads had been
    // mixed up in the file.
    EXPECT_EQ(test::decodeAllViews(path).size(), 2u);
}

// --- Failure and cancel leave nothing behind -------------------------------

TEST(MovieWriterCreate, RefusesUnusablePathsClearly) {
    TemporaryDirectory directory;
    // An ordinary file in the place of a folder gives a path that can never be created.
    const std::string aFile = directory.file("plain-file");
    std::ofstream(aFile) << "x";
    struct Row {
        const char* name;
        std::string path;
        MovieFileType type;
        ErrorKind kind;
        std::string mentions;
    };
    // Each row has the kind of error and a word that its text must contain. Problems with the
    // folder are Io, and arguments that make no sense are InvalidInput. The word makes sure that
    // the message tells the user what to look at.
    const Row rows[] = {
        {"missing folder", directory.file("missing/movie.mov"), MovieFileType::QuickTimeMovie, ErrorKind::Io, "missing"},
        {"file as folder", aFile + "/movie.mov", MovieFileType::QuickTimeMovie, ErrorKind::Io, "plain-file"},
        {"folder as movie", directory.path().string(), MovieFileType::QuickTimeMovie, ErrorKind::InvalidInput, "folder"},
        {"empty path", "", MovieFileType::QuickTimeMovie, ErrorKind::InvalidInput, "path"},
        {"no file type", directory.file("movie.mov"), MovieFileType::Unset, ErrorKind::InvalidInput, "type"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto created = MovieWriter::create(row.path, row.type);
        ASSERT_FALSE(created.ok());
        EXPECT_EQ(created.error().kind, row.kind);
        EXPECT_NE(created.error().description.find(row.mentions), std::string::npos) << created.error().description;
    }
    // A refused create must not leave a file of its own; just the one made by the test is there.
    EXPECT_EQ(filesIn(directory.path()), std::vector<std::string>{"plain-file"});
}

TEST(MovieWriterCreate, RefusesAFolderWithoutWritePermission) {
    // The permission bits do not stop root, so the create call would succeed and the test would
    // prove nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TemporaryDirectory directory;
    const fs::path locked = directory.path() / "locked";
    fs::create_directory(locked);
    // Reading and entering are allowed but not creating files, so the folder is found and only the
    // write is refused.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const auto created = MovieWriter::create((locked / "movie.mov").string(), MovieFileType::QuickTimeMovie);
    // Given back before the checks, because a failed ASSERT leaves the test at once and the locked
    // folder might then not be removable.
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().kind, ErrorKind::Io);
    EXPECT_NE(created.error().description.find("locked"), std::string::npos);
}

TEST(MovieWriterCancel, LeavesNoFileAndReportsCancelled) {
    TemporaryDirectory directory;
    const std::string path = directory.file("cancelled.mov");
    std::ofstream(path) << "an older movie";  // a cancelled write never touches what was there
    auto created = MovieWriter::create(path, MovieFileType::QuickTimeMovie);
    ASSERT_TRUE(created.ok());
    MovieWriter& writer = *created.value();
    const StereoClip& clip = twoViewClip();
    ASSERT_TRUE(writer.addVideoInput(videoSettings(clip, true)).ok());
    ASSERT_TRUE(writer.startWriting());
    writer.startSession(MediaTime::zero());
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_TRUE(writer.appendVideo(*encodedSample(clip.accessUnits[size_t(frame)], frameTime(MediaTime::zero(), frame))));
    // The older movie and the temporary file make two. The new movie is built under another name,
    // so the destination keeps its contents until a finish succeeds.
    EXPECT_EQ(filesIn(directory.path()).size(), 2u) << "the temporary file is beside the destination";

    writer.cancelWriting();
    EXPECT_EQ(writer.status(), MovieWriter::Status::Cancelled);
    // A late frame from a capture that is still running is refused and must not bring the file
    // back.
    EXPECT_FALSE(writer.appendVideo(*encodedSample(clip.accessUnits[5], frameTime(MediaTime::zero(), 5))));
    // Finishing after a cancel still calls the completion, once, so a caller who waits for it does
    // not hang. The status stays Cancelled and does not turn into Failed.
    const Outcome outcome = finish(writer);
    EXPECT_EQ(outcome.status, MovieWriter::Status::Cancelled);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_EQ(filesIn(directory.path()), std::vector<std::string>{"cancelled.mov"});
    std::ifstream older(path);
    std::string content;
    std::getline(older, content);
    // The older file is compared by content, as its name alone would not show that it had been
    // replaced.
    EXPECT_EQ(content, "an older movie");
}

// With startWriting left out there is nothing to finish. The writer still has to call the
// completion once, report an error and leave the folder empty.
TEST(MovieWriterFinish, FinishingWithoutStartingFails) {
    TemporaryDirectory directory;
    auto created = MovieWriter::create(directory.file("never.mov"), MovieFileType::QuickTimeMovie);
    ASSERT_TRUE(created.ok());
    const Outcome outcome = finish(*created.value());
    EXPECT_EQ(outcome.status, MovieWriter::Status::Failed);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_TRUE(filesIn(directory.path()).empty());
}

TEST(MovieWriterFinish, TwoLayerInputNeedsTheSecondLayersParameterSets) {
    TemporaryDirectory directory;
    auto created = MovieWriter::create(directory.file("x.mov"), MovieFileType::QuickTimeMovie);
    ASSERT_TRUE(created.ok());
    static const StereoClip oneView = encodeClip(1, 1);
    // The settings ask for two layers but have the parameter sets of one. This is refused when the
    // input is added, before any file is written.
    MovieVideoInputSettings settings = videoSettings(oneView, true);
    const lumo::Status added = created.value()->addVideoInput(settings);
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().kind, ErrorKind::InvalidInput);
}

// Write failures run in a child process: one fills a small tmpfs in a mount
// namespace of its own, the other hits a file-size limit just before the trailer.
// Either way the writer must say Failed with the right kind and leave nothing.
std::string writeUntilTheDiskFails(const fs::path& folder, ErrorKind expectedKind, bool limitBeforeFinish) {
    // Returns an empty string when all went as expected and otherwise the problem as text. It runs
    // in a child process, where googletest's own checks would not reach the parent.
    const std::string path = (folder / "full.mov").string();
    auto created = MovieWriter::create(path, MovieFileType::QuickTimeMovie);
    if (!created.ok())
        return "create failed: " + created.error().description;
    MovieWriter& writer = *created.value();
    const StereoClip& clip = twoViewClip();
    MovieVideoInputSettings video = videoSettings(clip, true);
    video.taggedCharacteristics = {kMultiview};
    if (!writer.addVideoInput(video).ok() || !writer.addAudioInput(aacSettings()).ok())
        return "inputs refused";
    if (!writer.startWriting())
        return "startWriting failed: " + (writer.error() ? writer.error()->description : std::string());
    writer.startSession(MediaTime::zero());
    const auto tone = test::makeSineAudio(1.0, 48000, 2, 440, MediaTime::zero());
    bool refused = false;
    size_t nextTone = 0;
    // The disk-full case repeats the one-second clip up to 20 times to fill the disk and stops at
    // the first refusal. The limit case writes it once, which has to succeed.
    const int rounds = limitBeforeFinish ? 1 : 20;
    for (int round = 0; round < rounds && !refused; ++round) {
        for (size_t frame = 0; frame < clip.accessUnits.size() && !refused; ++frame) {
            // Time runs on from round to round, as repeated times would be refused for their
            // order. Round 2, frame 5 is at 65/30 s.
            const MediaTime time = MediaTime::make(round * kFramesPerSecond + int(frame), kFramesPerSecond);
            // The tone is one second long, so it is used up in the first round and later rounds
            // add video alone.
            while (nextTone < tone.size() && tone[nextTone]->presentationTimeStamp() <= time && !refused)
                refused = !writer.appendAudio(*tone[nextTone++]);
            refused = refused || !writer.appendVideo(*encodedSample(clip.accessUnits[frame], time));
        }
    }
    if (limitBeforeFinish) {
        if (refused)
            return "a write failed before the limit was set";
        struct stat info {};
        // The movie being written has the extension .part and lies beside its destination, so its
        // present size can be looked up there.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".part")
                stat(entry.path().c_str(), &info);
        // The limit is the size the file has now. Nothing can be added past that point, so the
        // bytes still to be written at the end are the ones that fail. It holds for the whole
        // process, one reason to use a child.
        const rlimit limit{rlim_t(info.st_size), rlim_t(info.st_size)};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The disk-full case may also fail only in finishWriting, which is fine. But once an append
    // has been refused for this reason, the status must say so at once.
    if (refused && writer.status() != MovieWriter::Status::Failed)
        return "an append failed but the writer still says it is writing";

    std::promise<void> done;
    int completions = 0;
    writer.finishWriting([&] {
        if (++completions == 1)
            done.set_value();
    });
    // The completion has to come for a failed movie too. Waiting here also makes the status and
    // error below final.
    done.get_future().wait();
    if (writer.status() != MovieWriter::Status::Failed)
        return "finished as status " + std::to_string(int(writer.status())) + " on a full disk";
    if (!writer.error())
        return "failed without an error";
    if (writer.error()->kind != expectedKind)
        return "error kind " + std::to_string(int(writer.error()->kind)) + ": " + writer.error()->description;
    // The first entry found is already a problem, so the body returns without looping. The folder
    // must therefore hold nothing but the writer's own files.
    for (const auto& entry : fs::directory_iterator(folder))
        return "left " + entry.path().filename().string() + " behind";
    return {};
}

void exitWith(const std::string& problem) {
    if (!problem.empty())
        std::fprintf(stderr, "%s\n", problem.c_str());
    std::fflush(stderr);
    // _exit runs no destructors or exit handlers, which belong to the test in the parent. Exit
    // code 0 stands for success, as ExitedWithCode(0) expects.
    _exit(problem.empty() ? 0 : 1);
}

// The death test's child ends without destructors, and it has a folder of
// its own (it runs the test from the start): it removes it first.
void exitRemoving(const TemporaryDirectory& directory, const std::string& problem) {
    std::error_code ignored;
    // This form reports through the error code and does not throw. A failed removal is ignored, so
    // the exit code speaks only of the writer.
    fs::remove_all(directory.path(), ignored);
    exitWith(problem);
}

TEST(MovieWriterFailureDeathTest, FullDiskFailsWithNoSpaceAndLeavesNothing) {
    if (!canMountPrivateTmpfs())
        GTEST_SKIP() << "no private mount namespace (needs CAP_SYS_ADMIN or user namespaces)";
    // In this style the child starts the test program afresh instead of just forking. That matters
    // as the writer uses threads, and a fork would copy only the calling one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryDirectory directory;
    // The small disk is mounted on a folder inside the temporary directory, so the writer's folder
    // is empty at the start and lies on the full file system.
    const fs::path mountPoint = directory.path() / "small-disk";
    fs::create_directory(mountPoint);
    EXPECT_EXIT(
        {
            std::string problem = "cannot mount the small disk";
            if (enterPrivateMountNamespace() && mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=96k") == 0) {
                // With 96 KiB in all, the clip's samples run out of room while they are being
                // appended or when the movie is finished. Both have to end as NoSpace.
                problem = writeUntilTheDiskFails(mountPoint, ErrorKind::NoSpace, false);
                // Unmounted before the directory is removed, since a mount point cannot be
                // deleted. The detach flag lets it go even if something on it is still open.
                umount2(mountPoint.c_str(), MNT_DETACH);
            }
            exitRemoving(directory, problem);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MovieWriterFailureDeathTest, TrailerThatCannotBeWrittenFailsTheMovie) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryDirectory directory;
    // Writing past a file-size limit normally raises SIGXFSZ, which ends the process. With the
    // signal ignored the write returns EFBIG, and the writer has to report that as NoSpace, just
    // like a full disk.
    EXPECT_EXIT(
        {
            signal(SIGXFSZ, SIG_IGN);
            exitRemoving(directory, writeUntilTheDiskFails(directory.path(), ErrorKind::NoSpace, true));
        },
        ::testing::ExitedWithCode(0), "");
}

// --- Errors and boxes of our own ------------------------------------------

TEST(FFmpegError, KindsAndTextNameTheFailure) {
    struct Row {
        int averror;
        ErrorKind kind;
    };
    // Errors from the system arrive as negated errno values, and FFmpeg's own are tags of another
    // kind. Both go through the same function, so the table has three of each.
    const Row rows[] = {
        {AVERROR(ENOSPC), ErrorKind::NoSpace}, {AVERROR(EACCES), ErrorKind::Io},
        {AVERROR(ENOENT), ErrorKind::Io},      {AVERROR_INVALIDDATA, ErrorKind::InvalidInput},
        {AVERROR_ENCODER_NOT_FOUND, ErrorKind::Unsupported}, {AVERROR_EXTERNAL, ErrorKind::Codec},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(avErrorText(row.averror));
        const Error error = makeFFmpegError(row.averror, "av_write_trailer", "/tmp/x.mov");
        EXPECT_EQ(error.kind, row.kind);
        // The number is kept as it came, so that a caller can still tell EACCES from ENOENT though
        // both are Io.
        EXPECT_EQ(error.code, row.averror);
        EXPECT_EQ(error.description.find("av_write_trailer failed for /tmp/x.mov: "), 0u) << error.description;
    }
    // Without a path the text still ends with the reason, here the system's wording for ENOSPC.
    EXPECT_NE(makeFFmpegError(AVERROR(ENOSPC), "avio_write").description.find("No space left on device"), std::string::npos);
}

TEST(TagcBox, RoundTripsAndRefusesEmptyPayloads) {
    std::vector<uint8_t> bytes;
    TagcBox(kMultiview).write(bytes);
    ASSERT_EQ(bytes.size(), 8 + std::strlen(kMultiview));
    // The box size counts its own 8-byte header: the name has 38 characters, so the size is 46.
    EXPECT_EQ(test::readU32(bytes, 0), bytes.size());
    EXPECT_EQ(text({bytes.begin() + 4, bytes.begin() + 8}), "tagc");
    // parse takes the payload alone, so the size and type are skipped first.
    auto parsed = TagcBox::parse(std::span(bytes).subspan(8));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().characteristic(), kMultiview);
    // The argument is the depth in the box tree, and one level indents by two spaces.
    EXPECT_EQ(parsed.value().dump(1), "  tagc size=46 characteristic=\"public.contains-stereo-multiview-video\"\n");

    // A zero byte at the end is accepted and dropped, so names written as C strings read the same.
    // Two zeros leave no name at all and are refused like an empty payload.
    const uint8_t terminated[] = {'a', 'b', 0};
    ASSERT_TRUE(TagcBox::parse(terminated).ok());
    EXPECT_EQ(TagcBox::parse(terminated).value().characteristic(), "ab");
    const uint8_t zeros[] = {0, 0};
    EXPECT_FALSE(TagcBox::parse(zeros).ok());
    EXPECT_FALSE(TagcBox::parse({}).ok());
}

// Rewrites the movie box of a finished movie, in place and when something
// follows it, without touching the samples.
TEST(QuickTimeUserData, AddsTagsOnceWhereverTheMovieBoxIs) {
    TemporaryDirectory directory;
    for (const bool somethingFollows : {false, true}) {
        SCOPED_TRACE(somethingFollows ? "a box after moov" : "moov last");
        const std::string path = directory.file(somethingFollows ? "followed.mov" : "last.mov");
        MovieRecipe recipe;
        recipe.frames = 10;
        ASSERT_EQ(writeSmallMovie(path, recipe).status, MovieWriter::Status::Completed);
        // The recipe has no characteristics, so the tags found later can only come from writeInto.
        ASSERT_TRUE(test::readBoxes(path, "moov/trak[0]/udta/tagc").empty());
        if (somethingFollows) {
            std::ofstream file(path, std::ios::binary | std::ios::app);
            // A complete box of 12 bytes: size, type and four bytes of content. With it behind
            // moov, the movie box cannot grow in place without running into what follows.
            const char skip[] = {0, 0, 0, 12, 's', 'k', 'i', 'p', 1, 2, 3, 4};
            file.write(skip, sizeof skip);
        }
        // Decoded before the change, as the reference for the frames afterwards.
        const auto framesBefore = test::decodeAllViews(path);

        for (int pass = 0; pass < 2; ++pass) {  // the second pass finds the tags present
            // Opened for reading and writing: the existing boxes have to be read before the movie
            // box can be written with the tags.
            const int fd = open(path.c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            QuickTimeUserData userData;
            userData.addTaggedCharacteristic(kMultiview);
            userData.addTaggedCharacteristic(kFieldOfView);
            // Added a second time on purpose. Neither this nor the second pass may produce another
            // box, so two tags are expected at the end.
            userData.addTaggedCharacteristic(kMultiview);
            const lumo::Status written = userData.writeInto(fd, path);
            close(fd);
            ASSERT_TRUE(written.ok()) << written.error().description;
        }
        std::vector<std::string> tags;
        for (const auto& payload : test::readBoxes(path, "moov/trak[0]/udta/tagc"))
            tags.push_back(text(payload));
        EXPECT_EQ(tags, (std::vector<std::string>{kMultiview, kFieldOfView}));
        const auto paths = findBoxPaths(path);
        // A movie box written to a new place must not leave the old one behind under the same
        // type, or a reader could pick the wrong one.
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "moov"), 1) << "one movie box";
        const auto framesAfter = test::decodeAllViews(path);
        ASSERT_EQ(framesAfter.size(), framesBefore.size());
        for (const auto& [view, frames] : framesBefore) {
            ASSERT_EQ(framesAfter.at(view).size(), frames.size());
            for (size_t i = 0; i < frames.size(); ++i)
                EXPECT_EQ(framesAfter.at(view)[i].bgra, frames[i].bgra);
        }
    }
}

TEST(QuickTimeUserData, RefusesFilesWithoutAMovie) {
    TemporaryDirectory directory;
    const std::string path = directory.file("not-a-movie.mov");
    {
        // The inner block closes the stream, so the bytes are in the file before it is opened
        // again below.
        std::ofstream file(path, std::ios::binary);
        // A proper ftyp box of 16 bytes, then an mdat header that claims 99 bytes when just its 8
        // are there. The search for a movie box has to stop with an error at the end of the file.
        const char junk[] = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 0, 0,
                             0, 0, 0, 99, 'm', 'd', 'a', 't'};
        file.write(junk, sizeof junk);
    }
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    QuickTimeUserData userData;
    userData.addTaggedCharacteristic(kMultiview);
    const lumo::Status written = userData.writeInto(fd, path);
    close(fd);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().kind, ErrorKind::InvalidInput);
}

}  // namespace
}  // namespace lumo
