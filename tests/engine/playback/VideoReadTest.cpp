// The playback reader on a recorded two-view movie (distinct eye patterns and
// a frame counter burnt into every frame): each display code composes the
// right picture, seeks land on the right frame, the state moves as playback
// goes, bursts of seeks collapse, frames handed to the view are never written
// again, and the picture follows the sound's clock.

#include "facade/LumoSpatialEngine.h"
#include "dispatch/MainQueue.h"
#include "codec/PixelTransferSession.h"
#include "movie/AssetReader.h"
#include "stage/MetalHandle.h"
#include "playback/PlaybackAudio.h"
#include "playback/SpatialPlayView.h"
#include "support/HangBound.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"
#include "facade/SpatialEngineError.h"
#include "playback/VideoRead.h"
#include "engine/playback/VideoReadTestMovie.h"
#include "support/DamagedMovies.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <utility>

namespace {

using namespace lumo;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 30;
// Thirty frames at thirty a second make a movie of one second, in which frame n is due at n / 30
// s. The tests use this both ways: a clock at 0.5 s means frame 15, and a seek to frame 20 asks
// for 20 / 30 s.
constexpr int kFrames = 30;

// Owns the view that the reader draws into. The tests look at that same view to see what was
// drawn.
class TestDelegate final : public VideoReadDelegate {
public:
    std::shared_ptr<SpatialPlayView> spatialPlayView() override { return view; }
    std::shared_ptr<SpatialPlayView> view = std::make_shared<SpatialPlayView>();
};

// A sound whose clock the test sets; counts what the reader asks of it.
class FakeAudio final : public PlaybackAudio {
public:
    void play() override {
        std::lock_guard lock(m_mutex);
        playing = true;
    }
    void pause() override {
        std::lock_guard lock(m_mutex);
        playing = false;
    }
    // Notes the target, then counts how many calls are inside at once, so that overlapping seeks
    // show up in maxRunningSeeks. A gate is waited for outside the mutex, which keeps isPlaying,
    // seekList and the other calls usable while the seek is held.
    void seek(MediaTime time) override {
        std::shared_future<void> gate;
        {
            std::lock_guard lock(m_mutex);
            // The count goes up before the maximum is taken, so one seek alone records 1 and a
            // second one entering before the first has left records 2.
            maxRunningSeeks = std::max(maxRunningSeeks, ++runningSeeks);
            seeks.push_back(time.seconds());
            // Taking the gate out leaves an empty one behind, so a single seek is held and the
            // ones after it pass straight through.
            gate = std::exchange(heldSeek, {});
        }
        if (gate.valid()) {
            seekHeld = true;
            gate.wait();
        }
        // The pause makes a seek last long enough for an overlapping one to be caught, and gives a
        // burst time to pile up behind it.
        std::this_thread::sleep_for(1ms);
        std::lock_guard lock(m_mutex);
        --runningSeeks;
    }
    std::optional<MediaTime> currentTime() const override {
        std::lock_guard lock(m_mutex);
        // No time is given while the sound is paused, even when a clock has been set. A test can
        // therefore set the clock before playback and have it count from play() on.
        if (!playing || !clockSeconds)
            return std::nullopt;
        return MediaTime::fromSeconds(*clockSeconds, 1000000);
    }
    // The clock does not run by itself. It stands at the given time until it is set again, and
    // nullopt stands for a sound that has no clock.
    void setClock(std::optional<double> seconds) {
        std::lock_guard lock(m_mutex);
        clockSeconds = seconds;
    }
    bool isPlaying() const {
        std::lock_guard lock(m_mutex);
        return playing;
    }
    std::vector<double> seekList() const {
        std::lock_guard lock(m_mutex);
        return seeks;
    }
    int maxRunning() const {
        std::lock_guard lock(m_mutex);
        return maxRunningSeeks;
    }
    // The next seek waits (in the reader's seek, with its lock held) until
    // `gate` opens; seekHeld says it has got there.
    void holdNextSeek(std::shared_future<void> gate) {
        std::lock_guard lock(m_mutex);
        heldSeek = std::move(gate);
        // Cleared here so that a wait for seekHeld cannot be answered by an earlier hold.
        seekHeld = false;
    }
    // Written and read without the mutex, from different threads, hence atomic.
    std::atomic<bool> seekHeld{false};

private:
    mutable std::mutex m_mutex;
    bool playing = false;
    std::optional<double> clockSeconds;
    std::vector<double> seeks;
    int runningSeeks = 0;
    int maxRunningSeeks = 0;
    std::shared_future<void> heldSeek;
};

// The defaults stand for nothing recognised, and no real frame has the number -1.
struct Seen {
    StereoView pattern = StereoView::Unset;
    int frame = -1;
};

// Reads pattern and counter of one eye's region of a composed frame.
Seen seeRegion(const PixelBuffer& picture, int x0, int y0, int width, int height) {
    // The pattern is read at full eye size, so a region is first scaled to 320x240. A squeezed eye
    // of 160x240 from a half-width layout is stretched back this way. The scaled copy is then read
    // with lines of kWidth * 4 bytes, whatever the picture's own stride was.
    const auto pixels =
        test::regionAtSize(picture.data(), picture.bytesPerRow(), x0, y0, width, height, kWidth, kHeight);
    const auto identity = test::SyntheticStereoCamera::identify(pixels.data(), kWidth, kHeight, size_t(kWidth) * 4);
    return Seen{identity.eye, identity.frame};
}

// Waits for `condition`, at most `limit` (by default, until only a hang has
// kept it from holding).
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = test::kHang) {
    // The condition is tested before the clock and again after each sleep, so one that comes true
    // during the last sleep still counts, and a limit of zero still tests it once.
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Everything the main queue had by now has run.
void drainMainQueue() {
    // Works because the main queue runs its blocks in order. It must not be called from the main
    // queue itself, which would then wait for a block it can only run afterwards. The wait also
    // keeps the local promise alive until the block has used it.
    std::promise<void> done;
    MainQueue::shared().async([&] { done.set_value(); });
    done.get_future().wait();
}

// The movie is recorded and decoded once for a suite, since that is slow, while each test gets its
// own reader, sound and view. The suite keeps two references: which camera pattern belongs to
// which eye name, and every decoded frame of each view for comparing pixels.
class VideoReadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The set-up runs once for this suite and again for the parameterised suite derived from
        // it, in the same process. Without clearing, the second run would append to s_decoded and
        // each eye would hold 60 frames instead of 30.
        s_patternOfEye.clear();
        s_decoded.clear();
        s_directory = new test::TemporaryDirectory;
        s_moviePath = s_directory->file("stereo.MOV");
        test::PlaybackMovieOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.framesPerSecond = kFps;
        options.frames = kFrames;
        options.toneStartSeconds = 0.5;
        s_recordError = test::recordPlaybackMovie(s_moviePath, options);
        // A failure here is only noted. SetUp checks the text before each test and fails there
        // with the reason.
        if (!s_recordError.empty())
            return;
        // Which camera each eye shows, as FFmpeg names the views.
        for (const auto& [viewId, frames] : test::decodeAllViews(s_moviePath)) {
            if (frames.empty())
                continue;
            const auto identity = test::SyntheticStereoCamera::identify(frames[0].bgra.data(), frames[0].width,
                                                                         frames[0].height, size_t(kWidth) * 4);
            // The key is the eye that the decoded view is labelled with, and the value is the
            // pattern seen in its first frame. The tests look patterns up here instead of assuming
            // that the left label shows the left camera.
            s_patternOfEye[frames[0].eye] = identity.eye;
            // View 0 is the base view, the one shown when a display code asks for a single
            // picture.
            if (viewId == 0)
                s_patternOfBaseView = identity.eye;
        }
        // Every view as the platform's reader decodes it, for pixel checks.
        const AssetRef asset = Asset::assetWithPath(s_moviePath);
        auto made = AssetReader::assetReaderWithAsset(asset);
        // Returning early here or just below leaves s_decoded empty, which the frame count check
        // in SetUp turns into a failure.
        if (!made.ok() || asset->tracksWithMediaType(MediaType::Video).empty())
            return;
        VideoOutputSettings settings;
        // Both layers are asked for so that each sample carries a group with one buffer for each
        // eye.
        settings.videoLayerIds = {0, 1};
        auto output = AssetReaderTrackOutput::videoOutput(asset->tracksWithMediaType(MediaType::Video)[0], settings);
        if (!made.value()->addOutput(output).ok() || !made.value()->startReading())
            return;
        while (auto sample = output->copyNextSampleBuffer()) {
            for (const TaggedBuffer& view : sample->taggedBufferGroup)
                s_decoded[view.eye].push_back(view.buffer);
            // The first buffer of the group is kept a second time under Unset, so a layout region
            // marked Unset finds the base view with the same lookup as a named eye.
            if (!sample->taggedBufferGroup.empty())
                s_decoded[StereoView::Unset].push_back(sample->taggedBufferGroup.front().buffer);
        }
    }
    static void TearDownTestSuite() {
        delete s_directory;
        s_directory = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_recordError.empty()) << s_recordError;
        ASSERT_EQ(s_patternOfEye.size(), 2u) << "the movie should decode as two named eyes";
    ASSERT_EQ(s_decoded[StereoView::Left].size(), size_t(kFrames));
        reader = std::make_shared<VideoRead>();
        // The reader gets a plain pointer to a member of the fixture, so the delegate has to
        // outlive it. TearDown drops the reader while the delegate is still there.
        reader->setDelegate(&delegate);
        // Each load is given the same fake sound, so its list of seeks runs on through all the
        // loads of a test.
        reader->setAudioFactory([this](const AssetRef&) { return audio; });
    }
    void TearDown() override {
        // Stopped first, while the view, the sound and the locals of the fixture are all still
        // alive.
        if (reader)
            reader->stopReader();
        reader.reset();
    }

    // Loads the shared movie unless a path is given. The answer is true when the movie can be
    // played, and inverse asks for the two eyes to change places.
    bool load(int64_t displayCode, bool inverse = false, const std::string& path = s_moviePath) {
        VideoRequest request;
        request.asset = Asset::assetWithPath(path);
        request.HSBSCode = displayCode;
        request.inverse = inverse;
        return reader->loadVideoWithRequest(request);
    }
    // Taking empties the view's slot, so a second call gives nothing until another frame has been
    // drawn. The tests rely on this to tell a new frame from one already seen.
    std::optional<DisplayFrame> takeFrame() { return delegate.view->takeNewestFrame(); }

    static test::TemporaryDirectory* s_directory;
    static std::string s_moviePath;
    static std::string s_recordError;
    static std::map<StereoView, StereoView> s_patternOfEye;
    static StereoView s_patternOfBaseView;
    static std::map<StereoView, std::vector<PixelBufferRef>> s_decoded;  // Unset: the base view

    TestDelegate delegate;
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    std::shared_ptr<VideoRead> reader;
};

test::TemporaryDirectory* VideoReadTest::s_directory = nullptr;
std::string VideoReadTest::s_moviePath;
std::string VideoReadTest::s_recordError;
std::map<StereoView, StereoView> VideoReadTest::s_patternOfEye;
StereoView VideoReadTest::s_patternOfBaseView = StereoView::Unset;
std::map<StereoView, std::vector<PixelBufferRef>> VideoReadTest::s_decoded;

// --- Display codes -------------------------------------------------------------

struct Layout {
    const char* name;
    int64_t code;
    bool inverse;
    int widthFactor;   // composed size in eye sizes
    int heightFactor;
    // Eye regions in the composed frame, as fractions: x, y, width, height.
    struct Region {
        double x, y, width, height;
        StereoView eye;  // Unset: the base view
    };
    std::vector<Region> regions;
    bool exactPixels;  // each region holds an eye pixel for pixel
};

// Codes 1 and 2 put the eyes side by side and 3 and 4 one over the other. The odd codes squeeze
// both into the size of one eye, and the even ones keep each eye whole and double the picture.
// Full side by side is 640x240, so its region {0.5, 0, 0.5, 1} starts at x = 320 and is 320x240.
// Pixels can be compared exactly only where an eye was not scaled. Code 0 shows the base view and
// pays no heed to the swap.
const Layout kLayouts[] = {
    {"FirstViewOnly", 0, false, 1, 1, {{0, 0, 1, 1, StereoView::Unset}}, true},
    {"FirstViewOnlyIgnoresSwap", 0, true, 1, 1, {{0, 0, 1, 1, StereoView::Unset}}, true},
    {"HalfSideBySide", 1, false, 1, 1, {{0, 0, 0.5, 1, StereoView::Left}, {0.5, 0, 0.5, 1, StereoView::Right}}, false},
    {"FullSideBySide", 2, false, 2, 1, {{0, 0, 0.5, 1, StereoView::Left}, {0.5, 0, 0.5, 1, StereoView::Right}}, true},
    {"FullSideBySideSwapped", 2, true, 2, 1, {{0, 0, 0.5, 1, StereoView::Right}, {0.5, 0, 0.5, 1, StereoView::Left}}, true},
    {"HalfOverUnder", 3, false, 1, 1, {{0, 0, 1, 0.5, StereoView::Left}, {0, 0.5, 1, 0.5, StereoView::Right}}, false},
    {"HalfOverUnderSwapped", 3, true, 1, 1, {{0, 0, 1, 0.5, StereoView::Right}, {0, 0.5, 1, 0.5, StereoView::Left}}, false},
    {"FullOverUnder", 4, false, 1, 2, {{0, 0, 1, 0.5, StereoView::Left}, {0, 0.5, 1, 0.5, StereoView::Right}}, true},
    {"FullOverUnderSwapped", 4, true, 1, 2, {{0, 0, 1, 0.5, StereoView::Right}, {0, 0.5, 1, 0.5, StereoView::Left}}, true},
};

class VideoReadLayoutTest : public VideoReadTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(VideoReadLayoutTest, ComposesEachFrameAsTheDisplayCodeAsks) {
    const Layout& layout = GetParam();
    ASSERT_TRUE(load(layout.code, layout.inverse));
    EXPECT_EQ(reader->state(), VideoReadState::Loaded);
    EXPECT_TRUE(reader->isMultiviewVideo());
    EXPECT_EQ(delegate.view->displayCode(), layout.code);
    const int width = kWidth * layout.widthFactor;
    const int height = kHeight * layout.heightFactor;
    EXPECT_EQ(delegate.view->texturesSize(), (Size{double(width), double(height)}))
        << "the viewport follows the composed frame";

    // The first frame at load, then frames found by seeking.
    for (const int frameNumber : {0, 1, 14, 29}) {
        SCOPED_TRACE("frame " + std::to_string(frameNumber));
        // Loading has already drawn frame 0, so only the later ones need a seek. The others are
        // the frame right after the first, one in the middle and the last.
        if (frameNumber > 0)
            reader->seekVideoTime(double(frameNumber) / kFps);
        const auto frame = takeFrame();
        ASSERT_TRUE(frame && frame->buffer);
        const PixelBuffer& picture = *frame->buffer;
        ASSERT_EQ(picture.format(), PixelFormat::BGRA32);
        ASSERT_EQ(picture.width(), width);
        ASSERT_EQ(picture.height(), height);
        // A millisecond is far less than the 33 ms between frames, so a neighbouring frame's time
        // cannot pass.
        EXPECT_NEAR(frame->playTime, double(frameNumber) / kFps, 1e-3);
        for (const Layout::Region& region : layout.regions) {
            const int x0 = int(region.x * width);
            const int y0 = int(region.y * height);
            const int regionWidth = int(region.width * width);
            const int regionHeight = int(region.height * height);
            const Seen seen = seeRegion(picture, x0, y0, regionWidth, regionHeight);
            const StereoView expected =
                region.eye == StereoView::Unset ? s_patternOfBaseView : s_patternOfEye.at(region.eye);
            EXPECT_EQ(seen.pattern, expected) << "region at " << x0 << "," << y0;
            EXPECT_EQ(seen.frame, frameNumber) << "region at " << x0 << "," << y0;
            if (layout.exactPixels) {
                // Pixel for pixel the eye as decoded.
                const auto& decoded = s_decoded[region.eye];
                // Checked before the list is indexed, because looking up an eye that is not in the
                // map gives an empty list instead of an error.
                ASSERT_GT(decoded.size(), size_t(frameNumber));
                const PixelBuffer& eye = *decoded[size_t(frameNumber)];
                int differentRows = 0;
                // Compared line by line, and only over the kWidth * 4 bytes of picture, since the
                // eye's line starts at x0 inside the composed one and the two strides differ.
                // Counting lines shows in a failure whether a little or all of the picture is off.
                for (int y = 0; y < kHeight; ++y)
                    if (std::memcmp(picture.row(0, y0 + y) + size_t(x0) * 4, eye.row(0, y), size_t(kWidth) * 4) != 0)
                        ++differentRows;
                EXPECT_EQ(differentRows, 0);
            }
        }
    }
}

// How far two BGRA pictures of one size lie apart: the mean difference of
// their colour channels, and the share of pixels off by more than `tolerance`
// in a channel.
struct Difference {
    double mean = 0;
    double shareOff = 0;
};

// Both pictures must have the same size, as the loops go by the size of a. Alpha is left out. With
// a tolerance of 12, a pixel whose channels differ by 2, 13 and 0 adds 15 to the sum and counts
// once as off, because its worst channel is over the limit. An off pixel counts once however many
// channels are over.
Difference compareBgra(const PixelBuffer& a, const PixelBuffer& b, int tolerance) {
    double sum = 0;
    int64_t off = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uint8_t* p = a.row(0, y);
        const uint8_t* q = b.row(0, y);
        for (int x = 0; x < a.width(); ++x) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(p[x * 4 + c]) - int(q[x * 4 + c]));
                sum += d;
                worst = std::max(worst, d);
            }
            off += worst > tolerance ? 1 : 0;
        }
    }
    const double pixels = double(a.width()) * a.height();
    return Difference{sum / (pixels * 3), double(off) / pixels};
}

// Runs the same movie twice, first for a view that takes BGRA and then for one that takes 4:2:0,
// and converts the second result to BGRA to compare the two. This catches mistakes in placing or
// scaling the chroma plane that the pattern check alone could miss.
TEST_P(VideoReadLayoutTest, ComposesIn420TheSamePictureAsInBgra) {
    const Layout& layout = GetParam();
    const int width = kWidth * layout.widthFactor;
    const int height = kHeight * layout.heightFactor;
    const int frameNumbers[] = {0, 14, 29};

    // The pictures of a view that draws BGRA only.
    std::map<int, PixelBufferRef> bgra;
    ASSERT_TRUE(load(layout.code, layout.inverse));
    EXPECT_FALSE(reader->isYCbCrDisplay());
    for (const int frameNumber : frameNumbers) {
        if (frameNumber > 0)
            reader->seekVideoTime(double(frameNumber) / kFps);
        const auto frame = takeFrame();
        ASSERT_TRUE(frame && frame->buffer);
        ASSERT_EQ(frame->buffer->format(), PixelFormat::BGRA32);
        // Only the reference is kept, not a copy, so the comparison below depends on the reader
        // leaving a buffer alone once it has been handed over.
        bgra[frameNumber] = frame->buffer;
    }
    reader->stopReader();

    // A view that draws 4:2:0 gets the same frames in 4:2:0.
    delegate.view->setTakesYCbCrFrames(true);
    ASSERT_TRUE(load(layout.code, layout.inverse));
    EXPECT_TRUE(reader->isYCbCrDisplay());
    PixelTransferSession toBgra;
    for (const int frameNumber : frameNumbers) {
        SCOPED_TRACE("frame " + std::to_string(frameNumber));
        if (frameNumber > 0)
            reader->seekVideoTime(double(frameNumber) / kFps);
        const auto frame = takeFrame();
        ASSERT_TRUE(frame && frame->buffer);
        ASSERT_EQ(frame->buffer->format(), PixelFormat::YUV420BiPlanar8);
        ASSERT_EQ(frame->buffer->width(), width);
        ASSERT_EQ(frame->buffer->height(), height);
        EXPECT_NEAR(frame->playTime, double(frameNumber) / kFps, 1e-3);

        // The target has the full composed size, so the transfer changes the format and does no
        // scaling.
        const PixelBufferRef picture = PixelBuffer::create(PixelFormat::BGRA32, width, height);
        ASSERT_TRUE(toBgra.transferImage(*frame->buffer, *picture).ok());
        for (const Layout::Region& region : layout.regions) {
            const int x0 = int(region.x * width);
            const int y0 = int(region.y * height);
            const Seen seen = seeRegion(*picture, x0, y0, int(region.width * width), int(region.height * height));
            const StereoView expected =
                region.eye == StereoView::Unset ? s_patternOfBaseView : s_patternOfEye.at(region.eye);
            EXPECT_EQ(seen.pattern, expected) << "region at " << x0 << "," << y0;
            EXPECT_EQ(seen.frame, frameNumber) << "region at " << x0 << "," << y0;
        }
        // Brought to RGB, the picture is the BGRA road's but for rounding
        // (and, where views are halved, the filter's softer edges).
        const Difference difference = compareBgra(*picture, *bgra.at(frameNumber), 12);
        // The mean is in steps of a byte per channel. For a 320x240 picture, a share of 0.04
        // allows 3072 of its 76800 pixels to be off by more than 12.
        EXPECT_LT(difference.mean, layout.exactPixels ? 0.6 : 1.6);
        EXPECT_LT(difference.shareOff, layout.exactPixels ? 0.01 : 0.04);
    }
}

// The layout's name becomes part of the test's name, so it has to be unique in the table and made
// of letters and digits only.
INSTANTIATE_TEST_SUITE_P(DisplayCodes, VideoReadLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// --- State, end, timer ---------------------------------------------------------

TEST_F(VideoReadTest, StateMovesAsPlaybackGoes) {
    EXPECT_EQ(reader->state(), VideoReadState::Stopped);
    reader->startReader();
    EXPECT_EQ(reader->state(), VideoReadState::Stopped) << "nothing loaded: nothing to play";

    ASSERT_TRUE(load(2));
    EXPECT_EQ(reader->state(), VideoReadState::Loaded);
    reader->startReader();
    EXPECT_EQ(reader->state(), VideoReadState::Playing);
    EXPECT_TRUE(audio->isPlaying());
    reader->cancelReader();
    EXPECT_EQ(reader->state(), VideoReadState::Paused);
    EXPECT_FALSE(audio->isPlaying());
    reader->startReader();
    EXPECT_EQ(reader->state(), VideoReadState::Playing);

    // A seek does not resume by itself. It ends in Loaded with the sound paused, and the caller
    // has to start the reader again.
    reader->seekVideoTime(0.5);
    EXPECT_EQ(reader->state(), VideoReadState::Loaded) << "a seek while playing leaves the picture standing";
    EXPECT_FALSE(audio->isPlaying()) << "and the sound with it";
    ASSERT_FALSE(audio->seekList().empty());
    EXPECT_NEAR(audio->seekList().back(), 0.5, 1e-6);
    // Read after the seek has drawn its own frame, so any further rise would come from the timer.
    // The 200 ms that follow are about six ticks at this frame rate.
    const uint64_t framesAfterSeek = delegate.view->frameSerial();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(delegate.view->frameSerial(), framesAfterSeek) << "the timer draws nothing until the next play";

    reader->seekReaderTime(0.2);
    EXPECT_EQ(reader->state(), VideoReadState::Loaded);
    EXPECT_EQ(delegate.view->frameSerial(), framesAfterSeek) << "seekReaderTime draws nothing";

    reader->stopReader();
    EXPECT_EQ(reader->state(), VideoReadState::Stopped);
    EXPECT_FALSE(reader->isMultiviewVideo());
    reader->cancelReader();
    EXPECT_EQ(reader->state(), VideoReadState::Paused) << "pause stands from any state";
    // With the movie gone, a seek puts the state back to Stopped, even from the Paused that
    // cancelReader has just set.
    reader->seekVideoTime(0.1);
    EXPECT_EQ(reader->state(), VideoReadState::Stopped) << "nothing to seek in";
}

TEST_F(VideoReadTest, PlaysOnItsTimerQueueToTheEndAndAgainFromTheStart) {
    // The frames are noted on the timer queue and the times on the main queue, while the test
    // reads both, so one mutex guards all the lists.
    std::mutex mutex;
    std::vector<int> counters;
    std::vector<std::string> threads;
    delegate.view->setChangeHandler([&] {
        // Taking the frame inside the handler empties the slot before the next tick. No frame is
        // replaced unseen, which is why the count can be exact.
        const auto frame = delegate.view->takeNewestFrame();
        if (!frame)
            return;
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        const Seen seen = seeRegion(*frame->buffer, 0, 0, kWidth, kHeight);
        std::lock_guard lock(mutex);
        counters.push_back(seen.frame);
        threads.push_back(name);
    });
    std::vector<double> times;
    std::vector<std::thread::id> callbackThreads;
    reader->setTimeCallback([&](double seconds) {
        std::lock_guard lock(mutex);
        times.push_back(seconds);
        callbackThreads.push_back(std::this_thread::get_id());
    });

    ASSERT_TRUE(load(2));
    EXPECT_FLOAT_EQ(reader->frameRate(), float(kFps));
    const auto start = Clock::now();
    reader->startReader();
    // The reader pauses itself after the last frame, so Paused is the sign of the end. The time
    // callbacks are posted to the main queue, and draining it afterwards makes sure that the last
    // of them has arrived before the lists are read.
    ASSERT_TRUE(waitFor([&] { return reader->state() == VideoReadState::Paused; })) << "never reached the end";
    const auto took = Clock::now() - start;
    drainMainQueue();

    const double duration = reader->duration().seconds();
    EXPECT_NEAR(duration, double(kFrames) / kFps, 0.1);
    // At the end the play time is set to the whole duration, although the last frame shown is due
    // at 29 / 30 s.
    EXPECT_EQ(delegate.view->playTime(), duration);
    EXPECT_FALSE(audio->isPlaying()) << "the sound stops at the end";
    // The timer runs at the frame rate: 29 frames after the first take 29 ticks.
    EXPECT_GE(took, std::chrono::milliseconds(int(1000.0 * (kFrames - 2) / kFps)));
    std::thread::id mainThread;
    // The main queue's thread can only be learnt by asking from inside it, and the id may be read
    // once the drain has returned.
    MainQueue::shared().async([&] { mainThread = std::this_thread::get_id(); });
    drainMainQueue();
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(counters.size(), size_t(kFrames)) << "every frame once, in order";
        for (size_t i = 0; i < counters.size(); ++i)
            EXPECT_EQ(counters[i], int(i));
        // Starts at 1 because frame 0 is drawn by the load, on the thread that called it.
        for (size_t i = 1; i < threads.size(); ++i)
            EXPECT_EQ(threads[i], "VideoRead.queue") << "frame " << i << " drawn on the reader's timer queue";
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.back(), duration) << "the callback hears of the end";
        // The last entry is left out: it is the duration reported at the end, not the time of a
        // frame.
        for (size_t i = 0; i + 1 < times.size(); ++i)
            EXPECT_NEAR(times[i], double(i) / kFps, 1e-3);
        for (const auto& id : callbackThreads)
            EXPECT_EQ(id, mainThread) << "time callbacks run on the main queue";
        counters.clear();
    }

    // Play after the end starts again from the first frame.
    reader->startReader();
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return counters.size() >= 3;
    }));
    reader->cancelReader();
    reader->setTimeCallback(nullptr);
    test::drainMainQueue();  // the callbacks already posted use this test's locals
    std::lock_guard lock(mutex);
    EXPECT_EQ(counters[0], 0);
    EXPECT_EQ(counters[1], 1);
}

TEST_F(VideoReadTest, AMissingFrameRateFallsBackToOneTheTimerCanRunAt) {
    struct Case {
        const char* name;
        float nominal;
        int64_t samples;
        double seconds;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A usable nominal rate is taken as it is. Zero, negative, NaN and far too high rates give way
    // to samples over duration, for example 48 / 2 = 24 or 120 / 2 = 60. When that cannot be
    // worked out either, the answer is 30.
    const Case cases[] = {
        {"nominal", 25, 50, 2, 25},
        {"none: samples over duration", 0, 48, 2, 24},
        {"negative", -30, 120, 2, 60},
        {"not a number", nan, 60, 2, 30},
        {"absurd", 90000, 50, 2, 25},
        {"nothing to count", 0, 0, 0, 30},
        {"no duration", 0, 100, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetTrack track;
        track.mediaType = MediaType::Video;
        track.nominalFrameRate = c.nominal;
        track.sampleCount = c.samples;
        track.timeRange = TimeRange{MediaTime::zero(), MediaTime::fromSeconds(c.seconds, 600)};
        EXPECT_FLOAT_EQ(VideoRead::playbackFrameRate(track), c.expected);
    }

    // A timer started at 0 frames a second still ticks.
    ASSERT_TRUE(load(2));
    reader->setupReader(0);
    // Three more frames than before show that the timer keeps going, where a single one could be a
    // one-off draw.
    const uint64_t before = delegate.view->frameSerial();
    reader->startReader();
    EXPECT_TRUE(waitFor([&] { return delegate.view->frameSerial() >= before + 3; }));
    reader->cancelReader();
}

TEST_F(VideoReadTest, TrackTurnsGiveTheViewItsRotation) {
    struct Case {
        AffineTransform transform;
        int degrees;
    };
    // The first four numbers decide the angle and the last two, the shift, are ignored: the two
    // 270 cases differ only there. A plain scale by 0.5 is no turn.
    const Case cases[] = {
        {{0, 1, -1, 0, 0, 0}, 90},   {{0, -1, 1, 0, 0, 0}, 270},   {{1, 0, 0, 1, 0, 0}, 0},
        {{-1, 0, 0, -1, 320, 240}, 180}, {{0.5, 0, 0, 0.5, 0, 0}, 0}, {{0, -1, 1, 0, 99, 7}, 270},
    };
    for (const Case& c : cases) {
        AssetTrack track;
        track.preferredTransform = c.transform;
        EXPECT_EQ(VideoRead::degreesFromVideoWithTrack(track), c.degrees);
    }

    // A movie recorded half a turn round is shown turned back.
    const std::string turned = s_directory->file("turned.MOV");
    test::PlaybackMovieOptions options;
    options.frames = 3;
    options.rotateAngle = 180;
    ASSERT_EQ(test::recordPlaybackMovie(turned, options), "");
    ASSERT_TRUE(load(0, false, turned));
    EXPECT_TRUE(delegate.view->isRotatedHalfTurn());
    // Loading an upright movie with the same reader must clear the rotation left by the one
    // before.
    ASSERT_TRUE(load(0));
    EXPECT_FALSE(delegate.view->isRotatedHalfTurn());
}

// --- Seeks ---------------------------------------------------------------------

TEST_F(VideoReadTest, ABurstOfSeeksEndsOnTheLastTargetOneSeekAtATime) {
    ASSERT_TRUE(load(2));
    OperationQueue queue("com.LumoSpatialEngine.operationQueue");
    std::vector<double> told;
    reader->setTimeCallback([&](double seconds) { told.push_back(seconds); });
    std::vector<double> targets;
    // 7 and 30 have no common factor, so the targets jump over the whole movie, forwards and
    // backwards: 0, 7, 14, 21, 28, 5 and so on.
    for (int i = 0; i < 50; ++i)
        targets.push_back(double((i * 7) % kFrames) / kFps);
    // The formula would end on frame 13, as 49 * 7 = 343 and 343 % 30 = 13. Naming frame 17
    // outright keeps the checks below independent of it.
    targets.back() = 17.0 / kFps;
    for (const double target : targets)
        reader->seekThroughQueue(target, queue);
    // The time callback hears every target at once, on the caller's thread.
    EXPECT_EQ(told, targets);
    queue.waitUntilAllOperationsAreFinished();

    const std::vector<double> seeks = audio->seekList();
    ASSERT_FALSE(seeks.empty());
    // While one seek runs, a newer target replaces the one still waiting, so the sound sees only
    // some of the targets. The last one must always get through.
    EXPECT_LT(seeks.size(), targets.size()) << "waiting seeks are dropped";
    EXPECT_NEAR(seeks.back(), targets.back(), 1e-6);
    EXPECT_EQ(audio->maxRunning(), 1);
    const auto frame = takeFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(seeRegion(*frame->buffer, 0, 0, kWidth, kHeight).frame, 17);
    // The right eye starts at x = kWidth in the full side-by-side picture. Checking it as well
    // shows that both halves come from the same moment.
    EXPECT_EQ(seeRegion(*frame->buffer, kWidth, 0, kWidth, kHeight).frame, 17);
    EXPECT_EQ(reader->state(), VideoReadState::Loaded);
    // The callback writes to a local list, so it is removed and anything already posted is run
    // before the test returns.
    reader->setTimeCallback(nullptr);
    test::drainMainQueue();
}

TEST_F(VideoReadTest, PlayTimesStillOnTheirWayWhenASeekIsToldAreDropped) {
    ASSERT_TRUE(load(2));
    std::mutex mutex;
    std::vector<double> told;
    reader->setTimeCallback([&](double seconds) {
        std::lock_guard lock(mutex);
        told.push_back(seconds);
    });
    // The main queue is busy while the movie plays, so the play times wait there.
    std::promise<void> gate;
    // The block copies the shared future, so it has its own hold on the gate. Until the gate
    // opens, nothing else runs on the main queue.
    std::shared_future<void> opened = gate.get_future().share();
    MainQueue::shared().async([opened] { opened.wait(); });
    reader->startReader();
    // Progress is read from the view, because the time callbacks are stuck behind the blocked main
    // queue. At 3 / 30 s there are already several of them waiting.
    ASSERT_TRUE(waitFor([&] { return delegate.view->playTime() >= 3.0 / kFps; }));
    reader->cancelReader();

    OperationQueue queue("com.LumoSpatialEngine.operationQueue");
    const double target = 20.0 / kFps;
    reader->seekThroughQueue(target, queue);
    // Opened only after the seek has been told, so the waiting play times are delivered when they
    // are already out of date. They have to be thrown away then, or a slider following the
    // callback would jump back.
    gate.set_value();
    queue.waitUntilAllOperationsAreFinished();
    drainMainQueue();
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(told, std::vector<double>{target}) << "only the seek is heard";
    }

    // Times of a play after the seek are heard again.
    reader->startReader();
    // The queue is drained before the mutex is taken. The callback needs the same mutex, so
    // draining with it held would never finish.
    ASSERT_TRUE(waitFor([&] {
        drainMainQueue();
        std::lock_guard lock(mutex);
        return told.size() >= 3;
    }));
    reader->cancelReader();
    reader->setTimeCallback(nullptr);
    drainMainQueue();
    std::lock_guard lock(mutex);
    // Playback went on from frame 20, so the newest time lies past the target.
    EXPECT_GT(told.back(), target);
}

TEST_F(VideoReadTest, SeeksOutsideTheMovieStayInsideIt) {
    ASSERT_TRUE(load(0));
    // Both a time before the start and NaN end on frame 0, with the state as after an ordinary
    // seek.
    for (const double target : {-5.0, std::numeric_limits<double>::quiet_NaN()}) {
        reader->seekVideoTime(target);
        EXPECT_EQ(reader->state(), VideoReadState::Loaded);
        const auto frame = takeFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(seeRegion(*frame->buffer, 0, 0, kWidth, kHeight).frame, 0);
    }
    // A target past the end is accepted but finds no frame. Playing from there has nothing to
    // draw, so the reader goes to Paused as at any other end.
    reader->seekVideoTime(1000);
    EXPECT_FALSE(takeFrame()) << "nothing left to show past the end";
    reader->startReader();
    EXPECT_TRUE(waitFor([&] { return reader->state() == VideoReadState::Paused; })) << "playing from the end ends";
}

// --- Shared work buffers -------------------------------------------------------

TEST_F(VideoReadTest, FramesHandedToTheViewAreNeverWrittenAgain) {
    // A conversion on another thread keeps using the engine's shared frame
    // stage while the movie plays: neither may see the other's pixels.
    std::mutex mutex;
    std::vector<DisplayFrame> kept;
    delegate.view->setChangeHandler([&] {
        // The frames are held until the test ends. A buffer used again too early would therefore
        // show a later counter, or the same buffer would turn up twice in a row.
        if (auto frame = delegate.view->takeNewestFrame()) {
            std::lock_guard lock(mutex);
            kept.push_back(std::move(*frame));
        }
    });
    std::atomic<bool> converting{true};
    std::atomic<int> conversionFaults{0};
    std::atomic<int> conversionPasses{0};
    std::thread conversion([&] {
        MetalHandle& stage = MetalHandle::sharedInstance();
        const PixelBufferRef left = PixelBuffer::create(PixelFormat::BGRA32, 64, 48);
        const PixelBufferRef right = PixelBuffer::create(PixelFormat::BGRA32, 64, 48);
        // One flat value for each side makes stray pixels from the movie easy to spot in the
        // joined picture.
        std::memset(left->data(), 0x11, left->bytesPerRow() * 48);
        std::memset(right->data(), 0xee, right->bytesPerRow() * 48);
        while (converting) {
            // The work buffers are set up again on each pass, for two 64x48 inputs and a 128x48
            // result. The movie needs a different size, so sharing the buffers with playback would
            // upset either side.
            stage.refreshBuffer(64, 48, 128, 48);
            const PixelBufferRef joined = stage.mergePixelBuffers(left, right, false);
            // Column 10 lies in the left half and column 100 in the right one, which begins at 64.
            // One pixel from each is enough to notice a lost, swapped or overwritten side.
            if (!joined || joined->width() != 128 || joined->row(0, 20)[4 * 10] != 0x11 ||
                joined->row(0, 20)[4 * 100] != 0xee)
                ++conversionFaults;
            ++conversionPasses;
        }
    });
    ASSERT_TRUE(load(2));
    reader->startReader();
    // The result is kept and judged only after the join. An ASSERT returns at once, and destroying
    // a thread that has not been joined ends the whole process.
    const bool ended = waitFor([&] { return reader->state() == VideoReadState::Paused; });
    converting = false;
    conversion.join();
    ASSERT_TRUE(ended);
    EXPECT_GT(conversionPasses, 0);
    EXPECT_EQ(conversionFaults, 0) << "playback disturbed the conversion's work buffers";

    std::lock_guard lock(mutex);
    ASSERT_EQ(kept.size(), size_t(kFrames));
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_EQ(kept[i].buffer->width(), kWidth * 2);
        // Looked at only now, after the whole movie has played, so each buffer had time to be
        // spoilt by the frames after it.
        EXPECT_EQ(seeRegion(*kept[i].buffer, 0, 0, kWidth, kHeight).frame, int(i));
        EXPECT_EQ(seeRegion(*kept[i].buffer, kWidth, 0, kWidth, kHeight).frame, int(i));
        if (i > 0) {
            EXPECT_NE(kept[i].buffer, kept[i - 1].buffer) << "each frame its own buffer while it is held";
        }
    }
}

// --- Sound ---------------------------------------------------------------------

TEST_F(VideoReadTest, ThePictureFollowsTheSoundsClock) {
    std::mutex mutex;
    std::vector<int> counters;
    delegate.view->setChangeHandler([&] {
        if (auto frame = delegate.view->takeNewestFrame()) {
            std::lock_guard lock(mutex);
            counters.push_back(seeRegion(*frame->buffer, 0, 0, kWidth, kHeight).frame);
        }
    });
    // Gives -1 as long as nothing has been drawn.
    auto lastCounter = [&] {
        std::lock_guard lock(mutex);
        return counters.empty() ? -1 : counters.back();
    };
    ASSERT_TRUE(load(2));

    // The sound is already 0.5 s in: the picture skips ahead to it.
    audio->setClock(0.5);
    reader->startReader();
    // The clock stands at 0.5 s and 0.5 * 30 = 15, so the reader has to pass over the frames in
    // between instead of playing them late.
    EXPECT_TRUE(waitFor([&] { return lastCounter() == 15; })) << "last frame " << lastCounter();
    // While the sound stands still, so does the picture, within a frame.
    std::this_thread::sleep_for(300ms);
    EXPECT_GE(lastCounter(), 15);
    // One frame ahead of the sound is accepted, as the picture may have taken its next frame
    // before it began to wait.
    EXPECT_LE(lastCounter(), 16);
    // The sound moves on: the picture catches up.
    audio->setClock(0.8);
    // 0.8 * 30 = 24, reached again by skipping.
    EXPECT_TRUE(waitFor([&] { return lastCounter() == 24; })) << "last frame " << lastCounter();
    // Without a clock (the sound ran out) the picture keeps its own time.
    audio->setClock(std::nullopt);
    EXPECT_TRUE(waitFor([&] { return reader->state() == VideoReadState::Paused; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(counters.back(), kFrames - 1);
    // The numbers must rise strictly: frames may be left out, but none may be shown twice or out
    // of order.
    for (size_t i = 1; i < counters.size(); ++i)
        EXPECT_GT(counters[i], counters[i - 1]) << "frames never go back";
}

TEST_F(VideoReadTest, CleanLetsGoOfTheMovie) {
    ASSERT_TRUE(load(2));
    reader->startReader();
    reader->clean();
    // Read straight after clean() while the movie was still playing, so a tick that drew after
    // that call would be caught.
    const uint64_t frames = delegate.view->frameSerial();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(delegate.view->frameSerial(), frames) << "with no reader the timer draws nothing";
    EXPECT_FALSE(reader->inverse());
    EXPECT_FALSE(audio->isPlaying());
    // Loading again works as before.
    ASSERT_TRUE(load(2));
    EXPECT_TRUE(takeFrame());
}

// --- Failures --------------------------------------------------------------------

TEST_F(VideoReadTest, MoviesThatCannotBePlayedLoadAsNo) {
    const std::string notAMovie = s_directory->file("notes.MOV");
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before anything tries to load it.
    std::ofstream(notAMovie) << "these are not the frames you are looking for";
    const std::string soundOnly = s_directory->file("sound.mov");
    // Copies the sound and leaves the video out. The result is a valid movie that opens without
    // trouble but has no picture to play.
    const std::string command = std::string(LUMO_FFMPEG_BIN) + " -nostdin -loglevel error -y -i " + s_moviePath +
                                " -vn -c:a copy " + soundOnly;
    ASSERT_EQ(std::system(command.c_str()), 0);

    struct Case {
        const char* name;
        std::string path;
        const char* log;
    };
    const Case cases[] = {
        {"missing", s_directory->file("missing.MOV"), "Error creating asset reader: "},
        {"not a movie", notAMovie, "Error creating asset reader: "},
        {"no video", soundOnly, "No video track found"},
    };
    // A good movie is playing when the first bad one is loaded, so a failed load also has to stop
    // what was there before.
    ASSERT_TRUE(load(2));
    reader->startReader();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const bool loaded = load(2, false, c.path);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(loaded);
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        EXPECT_TRUE(reader->failure().has_value()) << "the reason is kept for the window";
        EXPECT_EQ(reader->state(), VideoReadState::Stopped) << "nothing of the previous movie plays on";
        // After a failed load neither a start nor a seek may bring anything back to life.
        reader->startReader();
        reader->seekVideoTime(0.1);
        EXPECT_NE(reader->state(), VideoReadState::Playing);
    }
    VideoRequest empty;
    // A request without an asset also returns false, but it clears the reason kept from the load
    // before. The answer alone therefore does not tell the two cases apart, and a caller has to
    // look at failure().
    EXPECT_FALSE(reader->loadVideoWithRequest(empty));
    EXPECT_FALSE(reader->failure().has_value()) << "no movie is not a movie that cannot be played";
}

// A movie cut short fails when its reader starts or on a later tick, as the
// decoder gets to the cut; either way the load says so once, keeps the reason
// and tells it, and the ticks after it are quiet.
TEST_F(VideoReadTest, AMovieCutShortIsSaidOncePerLoadAndTold) {
    const std::string cut = s_directory->file("cut.mov");
    ASSERT_EQ(test::writeMovieCutShort(cut), "");
    std::atomic<int> told{0};
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        // Removes the callback of the previous attempt, so that it cannot count a failure of this
        // load.
        reader->setErrorCallback(nullptr);
        testing::internal::CaptureStderr();
        // The answer is not checked, since the cut may be met during the load or only by a later
        // tick.
        load(2, false, cut);
        // Set after the load on purpose. If the movie has already failed by then, the kept reason
        // must still reach this callback for the count below to be 1.
        reader->setErrorCallback([&](const std::string&) { ++told; });
        const bool failed = waitFor([&] { return reader->failure().has_value(); });
        std::this_thread::sleep_for(300ms);  // ticks enough to meet a failed reader again
        drainMainQueue();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(failed) << log;
        size_t lines = 0;
        for (const char* said : {"reader error:", "Error creating asset reader:"})
            for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1))
                ++lines;
        EXPECT_EQ(lines, 1u) << log;
        EXPECT_NE(reader->state(), VideoReadState::Playing);
        // Reads the count and sets it back to 0 for the next attempt.
        EXPECT_EQ(told.exchange(0), 1);
    }
}

// --- HDR -------------------------------------------------------------------------

TEST_F(VideoReadTest, HdrMoviesAreToneMappedForDisplay) {
    const std::string hdr = s_directory->file("hdr.MOV");
    test::PlaybackMovieOptions options;
    options.frames = 4;
    options.hdr = true;
    ASSERT_EQ(test::recordPlaybackMovie(hdr, options), "");

    ASSERT_TRUE(load(2, false, hdr));
    EXPECT_TRUE(reader->isHDRVideo());
    EXPECT_TRUE(delegate.view->isHDRVideo());
    auto frame = takeFrame();
    ASSERT_TRUE(frame && frame->buffer);
    EXPECT_TRUE(frame->isHDR);
    ASSERT_EQ(frame->buffer->width(), kWidth * 2);
    const Seen left = seeRegion(*frame->buffer, 0, 0, kWidth, kHeight);
    const Seen right = seeRegion(*frame->buffer, kWidth, 0, kWidth, kHeight);
    EXPECT_EQ(left.frame, 0);
    EXPECT_EQ(right.frame, 0);
    EXPECT_NE(left.pattern, StereoView::Unset);
    EXPECT_NE(right.pattern, StereoView::Unset);
    // Only a difference between the two patterns is asked for here. Which eye is on which side is
    // checked by the layout tests.
    EXPECT_NE(left.pattern, right.pattern);
    reader->seekVideoTime(2.0 / kFps);
    frame = takeFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(seeRegion(*frame->buffer, kWidth, 0, kWidth, kHeight).frame, 2);

    // Asked for plain BGRA, the frames skip the HDR road.
    VideoRequest request;
    request.asset = Asset::assetWithPath(hdr);
    request.HSBSCode = 2;
    // The same movie with this flag set arrives as an ordinary frame, so the choice of road
    // depends on the request as well as on the movie.
    request.isCoercionBRRA = true;
    ASSERT_TRUE(reader->loadVideoWithRequest(request));
    frame = takeFrame();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->isHDR);
}

TEST_F(VideoReadTest, AFrameWithoutAFormatDescriptionIsDropped) {
    PixelBufferRef frame = PixelBuffer::create(PixelFormat::YUV420BiPlanar10, 16, 8);
    frame->clearToBlack();
    // With NaN as its pixel aspect ratio, no format description can be made for the frame. It is
    // then logged and dropped instead of reaching the view.
    frame->attachments().pixelAspectRatio = std::nan("");
    testing::internal::CaptureStderr();
    reader->displayHDRPixelBuffer(frame, 0.5);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Failed to create video format description"), std::string::npos) << log;
    EXPECT_FALSE(takeFrame());

    // The same buffer with a ratio of 1 is shown, so the ratio alone was the cause. No movie has
    // been loaded here: this method works on the frame it is given.
    frame->attachments().pixelAspectRatio = 1;
    reader->displayHDRPixelBuffer(frame, 0.5);
    const auto shown = takeFrame();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isHDR);
}

TEST_F(VideoReadTest, ASizeChangeRedrawsAtThePlayTimeAndPlaysOn) {
    ASSERT_TRUE(load(1));
    reader->startReader();
    // One frame comes from the load, so more than four means that the timer is really drawing.
    ASSERT_TRUE(waitFor([&] { return delegate.view->frameSerial() > 4; }));
    // The refresh works by seeking, so a longer seek list is the sign that it has happened.
    const size_t seeksBefore = audio->seekList().size();
    delegate.view->drawableSizeWillChange(Size{200, 100});
    ASSERT_TRUE(waitFor([&] { return audio->seekList().size() > seeksBefore; }))
        << "the refresh seeks to the play time";
    // The movie plays on while the two values are read, so they may be a few frames apart: 0.2 s
    // is six frames.
    EXPECT_NEAR(audio->seekList().back(), delegate.view->playTime(), 0.2);
    // (The sound is told to play once its seek has returned.)
    EXPECT_TRUE(waitFor([&] { return audio->isPlaying(); })) << "a movie that was playing plays on";
    EXPECT_EQ(reader->state(), VideoReadState::Playing);
    const uint64_t serial = delegate.view->frameSerial();
    EXPECT_TRUE(waitFor([&] { return delegate.view->frameSerial() > serial + 2; }));

    // Paused, the refresh draws the frame again and the picture stands.
    reader->cancelReader();
    // Counted after the pause, so the seek of the first size change cannot be taken for that of
    // the second.
    const size_t seeksWhilePaused = audio->seekList().size();
    delegate.view->drawableSizeWillChange(Size{300, 100});
    ASSERT_TRUE(waitFor([&] { return audio->seekList().size() > seeksWhilePaused; }));
    EXPECT_FALSE(audio->isPlaying());
    EXPECT_NE(reader->state(), VideoReadState::Playing);
}

// A size change asked for while a seek is drawing its frame: the redraw
// comes once the seek has drawn, and draws the frame the seek went to, not
// the one shown when the size changed.
TEST_F(VideoReadTest, ASizeChangeDuringASeekRedrawsTheFrameTheSeekWentTo) {
    ASSERT_TRUE(load(1));
    // The movie stands at frame 0 when the size changes. A redraw that used the time from that
    // moment would show 0 and not 20.
    ASSERT_NEAR(delegate.view->playTime(), 0, 1e-9);
    std::promise<void> gate;
    audio->holdNextSeek(gate.get_future().share());
    OperationQueue queue("com.LumoSpatialEngine.operationQueue");
    constexpr int kTarget = 20;
    reader->seekThroughQueue(double(kTarget) / kFps, queue);
    // From here on the seek is known to be stopped inside the sound, with its own frame not yet
    // drawn.
    ASSERT_TRUE(waitFor([&] { return audio->seekHeld.load(); })) << "the seek never started";

    const uint64_t before = delegate.view->frameSerial();
    delegate.view->drawableSizeWillChange(Size{200, 100});
    // The redraw is asked for on the main queue after the device's delay,
    // with the frame of the seek still to come: a mark due after it has run.
    std::promise<void> asked;
    MainQueue::shared().asyncAfter(SpatialPlayView::refreshDelayForDeviceModel(SpatialPlayView::deviceModel()),
                                   [&] { asked.set_value(); });
    asked.get_future().wait();
    // Opened only once the redraw has been asked for, which fixes the order under test: the redraw
    // is waiting while the seek is still unfinished.
    gate.set_value();
    queue.waitUntilAllOperationsAreFinished();

    // The seek's frame, then the redraw.
    ASSERT_TRUE(waitFor([&] { return delegate.view->frameSerial() >= before + 2; })) << "no redraw";
    EXPECT_NEAR(delegate.view->playTime(), double(kTarget) / kFps, 1e-6);
    const auto frame = takeFrame();
    ASSERT_TRUE(frame);
    // Code 1 squeezes each eye to half the width, so the left eye is the first 160 columns.
    EXPECT_EQ(seeRegion(*frame->buffer, 0, 0, kWidth / 2, kHeight).frame, kTarget);
    EXPECT_EQ(reader->state(), VideoReadState::Loaded);
}

// --- Sample-generator road -------------------------------------------------------

struct RoadFrame {
    PixelBufferRef left;
    PixelBufferRef right;
    double seconds = 0;
};

struct RoadRun {
    int fetched = 0;
    std::vector<std::pair<double, double>> sampleTimes;  // video, audio
    std::vector<RoadFrame> frames;                        // in presentation order
    bool firstWasKeyFrame = false;
};

// Fetches and decodes every sample of the movie the reader has loaded on the road.
RoadRun runRoad(VideoRead& reader, int limit) {
    // Pulls one video sample at a time, with the sound that goes with it, and passes both on to be
    // decoded. The loop ends when the reader pauses at the end of the movie, when no sample comes,
    // or at the limit, which keeps a reader that does not stop from hanging the test.
    RoadRun run;
    while (reader.state() != VideoReadState::Paused && run.fetched < limit) {
        SampleBufferRef video;
        SampleBufferRef audio;
        const auto error = reader.fetchVideoSampleBuffer([&](SampleBufferRef v, SampleBufferRef a, std::optional<Error> e) {
            // The description is read only when the check fails, and in that case there is an
            // error to read it from.
            EXPECT_FALSE(e) << e->description;
            // The handler fills these locals and they are used right after the call, so it has to
            // run before fetchVideoSampleBuffer returns.
            video = std::move(v);
            audio = std::move(a);
        });
        EXPECT_FALSE(error);
        if (!video)
            break;
        // Looks only at the first sample, before the count goes up. Decoding has to begin on a key
        // frame.
        if (run.fetched++ == 0)
            run.firstWasKeyFrame = VideoRead::isKeyFrameBuffer(video);
        // A sample without sound is noted as -1, which the check of the sound times later turns
        // into a failure.
        run.sampleTimes.emplace_back(video->presentationTimeStamp().seconds(),
                                     audio ? audio->presentationTimeStamp().seconds() : -1.0);
        reader.displayFileBuffer(video, audio, [&](PixelBufferRef left, PixelBufferRef right, SampleBufferRef sound,
                                                   MediaTime time) {
            EXPECT_EQ(sound, audio);
            run.frames.push_back(RoadFrame{std::move(left), std::move(right), time.seconds()});
        });
    }
    // Samples come in decoding order, which may differ from the order in which they are shown, so
    // the frames are sorted by their times.
    std::sort(run.frames.begin(), run.frames.end(),
              [](const RoadFrame& a, const RoadFrame& b) { return a.seconds < b.seconds; });
    return run;
}

TEST_F(VideoReadTest, TheSampleGeneratorRoadDecodesATwoViewMovie) {
    // This call returns an error or nothing, so false means success, the opposite of
    // loadVideoWithRequest.
    ASSERT_FALSE(reader->loadVideoWithURL(s_moviePath));
    EXPECT_TRUE(reader->isMultiviewVideo());
    EXPECT_EQ(reader->frameRate(), float(kFps));
    reader->start();
    EXPECT_EQ(reader->state(), VideoReadState::Playing);

    // The limit is five above the real number, so a reader that goes on past the end shows up as a
    // wrong count.
    const RoadRun run = runRoad(*reader, kFrames + 5);
    EXPECT_EQ(run.fetched, kFrames);
    EXPECT_TRUE(run.firstWasKeyFrame);
    EXPECT_EQ(reader->state(), VideoReadState::Paused) << "the last sample ends the movie";
    ASSERT_EQ(run.frames.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const RoadFrame& frame = run.frames[size_t(i)];
        ASSERT_TRUE(frame.left && frame.right);
        EXPECT_NEAR(frame.seconds, double(i) / kFps, 1e-3);
        // These buffers come straight from the decoder at full eye size, so they are read directly
        // with their own stride and without scaling.
        const auto first = test::SyntheticStereoCamera::identify(frame.left->data(), frame.left->width(),
                                                                 frame.left->height(), frame.left->bytesPerRow());
        const auto second = test::SyntheticStereoCamera::identify(frame.right->data(), frame.right->width(),
                                                                  frame.right->height(), frame.right->bytesPerRow());
        EXPECT_EQ(first.frame, i);
        EXPECT_EQ(second.frame, i);
        EXPECT_EQ(first.eye, s_patternOfBaseView) << "view 0 comes first";
        EXPECT_NE(second.eye, first.eye);
        EXPECT_NE(second.eye, StereoView::Unset);
    }
    // The sound moves on with the picture, a frame's worth at a time.
    for (size_t i = 0; i < run.sampleTimes.size(); ++i) {
        const auto [video, audio] = run.sampleTimes[i];
        ASSERT_GE(audio, -0.1) << "sample " << i << " has its sound";
        // 0.05 s is one and a half frames, so the sound may be out of step with the picture by
        // about one sample but must not drift away over the movie.
        EXPECT_NEAR(audio, video, 0.05) << "sample " << i;
    }

    // Past the end there is nothing more.
    bool called = false;
    // The end is told twice: the handler is still called, with an error and no sample, and the
    // same call also returns an error.
    const auto past = reader->fetchVideoSampleBuffer([&](SampleBufferRef video, SampleBufferRef, std::optional<Error> e) {
        called = true;
        EXPECT_FALSE(video);
        EXPECT_TRUE(e);
    });
    EXPECT_TRUE(called);
    EXPECT_TRUE(past);
    EXPECT_FALSE(VideoRead::isKeyFrameBuffer(nullptr));
}

TEST_F(VideoReadTest, TheSampleGeneratorRoadDecodesAPackedMovie) {
    const std::string packed = s_directory->file("packed.mov");
    test::SourceMovieOptions options;
    options.eyeWidth = kWidth;
    options.eyeHeight = kHeight;
    options.frameCount = 8;
    ASSERT_EQ(test::makeSourceMovie(packed, test::StereoLayout::HalfSideBySide, options), "");
    ASSERT_FALSE(reader->loadVideoWithURL(packed));
    EXPECT_FALSE(reader->isMultiviewVideo());

    const RoadRun run = runRoad(*reader, 20);
    EXPECT_EQ(run.fetched, 8);
    ASSERT_EQ(run.frames.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const RoadFrame& frame = run.frames[size_t(i)];
        ASSERT_TRUE(frame.left);
        // There is no second view to hand over, so the right buffer is null. Code that receives
        // these frames has to expect that.
        EXPECT_FALSE(frame.right) << "a packed movie is one picture";
        ASSERT_EQ(frame.left->width(), kWidth);
        // Each half holds one eye, squeezed to half the width.
        const Seen first = seeRegion(*frame.left, 0, 0, kWidth / 2, kHeight);
        const Seen second = seeRegion(*frame.left, kWidth / 2, 0, kWidth / 2, kHeight);
        EXPECT_EQ(first.pattern, StereoView::Left);
        EXPECT_EQ(second.pattern, StereoView::Right);
        EXPECT_EQ(first.frame, i);
    }
}

TEST_F(VideoReadTest, TheSampleGeneratorRoadReportsWhatItCannotOpen) {
    // A movie whose video our decoders do not take: motion JPEG.
    const std::string raw = s_directory->file("frames.bgra");
    // Three raw frames of 64x48 with four bytes a pixel, all of one value, which is just enough
    // for a short movie to be encoded from.
    std::ofstream(raw, std::ios::binary) << std::string(64 * 48 * 4 * 3, '\x40');
    const std::string jpeg = s_directory->file("jpeg.mov");
    const std::string command = "'" + test::defaultFfmpegPath() +
                                "' -hide_banner -loglevel error -y -f rawvideo -pix_fmt bgra -s 64x48 -r 10 -i '" +
                                raw + "' -c:v mjpeg -pix_fmt yuvj420p '" + jpeg + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto undecodable = reader->loadVideoWithURL(jpeg);
    ASSERT_TRUE(undecodable);
    // The two failures can be told apart by code: 983 when no decoder could be set up for the
    // video and 985 when there is no video track. A file that is missing altogether also gives
    // 985.
    EXPECT_EQ(undecodable->code, 983);
    EXPECT_EQ(undecodable->domain, kSpatialEngineErrorDomain);
    EXPECT_EQ(undecodable->description, "解码器初始化失败");
    reader->start();
    EXPECT_NE(reader->state(), VideoReadState::Playing) << "no decoder, nothing to play";

    const auto missing = reader->loadVideoWithURL(s_directory->file("missing.mov"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, 985);
    EXPECT_EQ(missing->description, "没有视频轨道");
}

}  // namespace
