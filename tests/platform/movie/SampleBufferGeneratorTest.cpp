// The sample buffer generator hands out a movie's compressed samples as the
// file holds them, and its cursors step through a track in decode order and
// by presentation time; the decompression session decodes what it hands out.

#include "codec/DecompressionSession.h"
#include "movie/Asset.h"
#include "movie/SampleBufferGenerator.h"
#include "movie/SampleCursor.h"
#include "support/StereoSourceMovies.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace lumo;

// The decode test expects this many samples from the generator and this many frames from the
// session, since one sample holds both views of a frame.
constexpr int kFrames = 6;

// Builds a sample table in memory, so the cursor tests need no movie file. Each pair is a time
// value and its timescale. The order of the list becomes the decode order, and decode times equal
// presentation times, so callers list the times ascending to keep both orders alike.
std::shared_ptr<const SampleTable> tableOfTimes(const std::vector<std::pair<int64_t, int32_t>>& times) {
    auto table = std::make_shared<SampleTable>();
    table->trackID = 3;
    for (const auto& [value, timescale] : times) {
        SampleLocation sample;
        sample.presentationTimeStamp = MediaTime::make(value, timescale);
        sample.decodeTimeStamp = sample.presentationTimeStamp;
        table->samples.push_back(sample);
    }
    return table;
}

TEST(SampleCursor, StepsStopAtTheEnds) {
    // Values run 0 to 3 like the indexes, so an expected end value also names the sample the
    // cursor stands on.
    const auto table = tableOfTimes({{0, 30}, {1, 30}, {2, 30}, {3, 30}});
    struct Case {
        const char* name;
        size_t start;
        int64_t count;
        int64_t moved;
        int64_t endValue;
    };
    // A step that would leave the table is cut short, and the return value is the signed number of
    // samples really moved. From index 2 of 0 to 3, asking for 5 moves 1; from index 1, asking for
    // -4 moves -1.
    const Case cases[] = {
        {"one on", 0, 1, 1, 1},
        {"past the end", 2, 5, 1, 3},
        {"back", 3, -2, -2, 1},
        {"before the start", 1, -4, -1, 0},
        {"nowhere", 2, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleCursor cursor(table, c.start);
        EXPECT_EQ(cursor.stepInDecodeOrderByCount(c.count), c.moved);
        EXPECT_EQ(cursor.presentationTimeStamp().value, c.endValue);
    }
    SampleCursor first(table, 0);
    SampleCursor last(table, 3);
    // Just the sign of the result counts, and two separate cursors on the same sample compare as
    // equal.
    EXPECT_LT(first.compareInDecodeOrder(last), 0);
    EXPECT_GT(last.compareInDecodeOrder(first), 0);
    EXPECT_EQ(first.compareInDecodeOrder(SampleCursor(table, 0)), 0);
}

TEST(SampleCursor, StepsByTimeToTheSampleOnShowThen) {
    // Sound packets of 1024 frames at 44.1 kHz: about 23 ms each.
    const auto table = tableOfTimes({{0, 44100}, {1024, 44100}, {2048, 44100}, {3072, 44100}, {4096, 44100}});
    // From 0, a step of 1470 aims at 1470, which lies between 1024 and 2048, so the cursor lands
    // on 1024. From there 500 more aims at 1524, still before 2048, so it stays and the call
    // returns false.
    SampleCursor cursor(table, 0);
    // A thirtieth of a second later the second packet is playing.
    EXPECT_TRUE(cursor.stepByPresentationTime(MediaTime::make(1470, 44100)));
    EXPECT_EQ(cursor.presentationTimeStamp().value, 1024);
    // Less than a packet on stays on it.
    EXPECT_FALSE(cursor.stepByPresentationTime(MediaTime::make(500, 44100)));
    // Far past the end stops on the last one; back before the start on the first.
    EXPECT_TRUE(cursor.stepByPresentationTime(MediaTime::make(441000, 44100)));
    // A step cut short at an end still returns true, because the cursor did move.
    EXPECT_EQ(cursor.presentationTimeStamp().value, 4096);
    EXPECT_TRUE(cursor.stepByPresentationTime(MediaTime::make(-441000, 44100)));
    EXPECT_EQ(cursor.presentationTimeStamp().value, 0);
}

// The movie is made once for the whole suite and the tests only read it. Making it leaves a
// failure text, empty on success, which SetUp checks before each test; a fatal failure there keeps
// the test body from running.
class SampleBufferGeneratorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_directory = new test::TemporaryDirectory;
        s_path = s_directory->file("two-view.mov");
        test::SourceMovieOptions options;
        options.eyeWidth = 160;
        options.eyeHeight = 96;
        options.frameCount = kFrames;
        s_failure = test::makeSourceMovie(s_path, test::StereoLayout::TwoView, options);
    }
    static void TearDownTestSuite() {
        delete s_directory;
        s_directory = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_failure, ""); }

    static test::TemporaryDirectory* s_directory;
    static std::string s_path;
    static std::string s_failure;
};

test::TemporaryDirectory* SampleBufferGeneratorTest::s_directory = nullptr;
std::string SampleBufferGeneratorTest::s_path;
std::string SampleBufferGeneratorTest::s_failure;

// A cursor walks the track from first to last sample, each sample goes through one decoding
// session, and the pictures are then identified by their content, not only by their tags.
TEST_F(SampleBufferGeneratorTest, HandsOutEveryVideoSampleThatDecodesToBothViews) {
    const AssetRef asset = Asset::assetWithPath(s_path);
    auto generator = SampleBufferGenerator::create(asset);
    ASSERT_TRUE(generator.ok()) << generator.error().description;
    const AssetTrack video = asset->tracksWithMediaType(MediaType::Video).front();
    const auto description = generator.value()->formatDescription(video);
    ASSERT_TRUE(description);
    // An 'hvc1' entry keeps the HEVC parameter sets in the configuration and not in the samples,
    // so an empty configuration would leave the decoder unable to start. The width is that of one
    // eye.
    EXPECT_EQ(description->codecType, "hvc1");
    EXPECT_EQ(description->width, 160);
    EXPECT_FALSE(description->configuration.empty());

    DecompressionSettings settings;
    settings.requestedLayerIds = {0, 1};
    auto session = DecompressionSession::create(*description, settings);
    ASSERT_TRUE(session.ok()) << session.error().description;

    auto cursor = generator.value()->makeSampleCursorAtFirstSampleInDecodeOrder(video);
    const auto last = generator.value()->makeSampleCursorAtLastSampleInDecodeOrder(video);
    ASSERT_TRUE(cursor && last);
    std::vector<DecodedFrame> frames;
    // A fatal assertion in a lambda leaves only the lambda, not the test. A frame dropped that way
    // shows up later in the check on the number of frames.
    const DecompressionSession::OutputHandler keep = [&](int status, const std::optional<DecodedFrame>& frame) {
        ASSERT_EQ(status, 0);
        frames.push_back(*frame);
    };
    int samples = 0;
    // The end is tested after decoding and before stepping, so the last sample is decoded too and
    // each step must move exactly 1: six samples take five steps.
    for (;;) {
        auto sample = generator.value()->createSampleBufferForRequest(SampleBufferRequest(*cursor));
        ASSERT_TRUE(sample.ok()) << sample.error().description;
        ASSERT_EQ(sample.value()->kind(), SampleBuffer::Kind::Encoded);
        EXPECT_EQ(sample.value()->encodedData()->isKeyFrame, samples == 0);
        // Samples come in decode order, so this also checks that the movie reorders nothing:
        // sample 3 is shown at 0.1 s.
        EXPECT_NEAR(sample.value()->presentationTimeStamp().seconds(), samples / 30.0, 1e-6);
        ASSERT_TRUE(session.value()->decodeFrame(sample.value(), keep).ok());
        ++samples;
        if (cursor->compareInDecodeOrder(*last) >= 0)
            break;
        ASSERT_EQ(cursor->stepInDecodeOrderByCount(1), 1);
    }
    // The decoder may still hold frames back after the last sample, so they are flushed before
    // being counted.
    ASSERT_TRUE(session.value()->finishDelayedFrames(keep).ok());
    EXPECT_EQ(samples, kFrames);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const DecodedFrame& frame = frames[size_t(i)];
        ASSERT_EQ(frame.taggedBufferGroup.size(), 2u);
        EXPECT_EQ(frame.imageBuffer, frame.taggedBufferGroup[0].buffer);
        EXPECT_EQ(frame.taggedBufferGroup[0].eye, StereoView::Left);
        EXPECT_EQ(frame.taggedBufferGroup[1].eye, StereoView::Right);
        for (const TaggedBuffer& view : frame.taggedBufferGroup) {
            // The eye and frame number are read from the pixels, which catches swapped views or
            // frames out of order even when the tags look right.
            const auto seen = test::SyntheticStereoCamera::identify(view.buffer->data(), view.buffer->width(),
                                                                    view.buffer->height(), view.buffer->bytesPerRow());
            EXPECT_EQ(seen.eye, view.eye);
            EXPECT_EQ(seen.frame, i);
        }
    }

    // Asked for the base view only, the same stream gives one picture a frame.
    auto baseOnly = DecompressionSession::create(*description, DecompressionSettings{});
    ASSERT_TRUE(baseOnly.ok());
    // A new session has no earlier pictures to refer to, so it is given the first sample, checked
    // above to be a key frame.
    auto first = generator.value()->makeSampleCursorAtFirstSampleInDecodeOrder(video);
    auto sample = generator.value()->createSampleBufferForRequest(SampleBufferRequest(*first));
    ASSERT_TRUE(sample.ok());
    std::vector<DecodedFrame> base;
    const DecompressionSession::OutputHandler keepBase = [&](int, const std::optional<DecodedFrame>& frame) {
        if (frame)
            base.push_back(*frame);
    };
    ASSERT_TRUE(baseOnly.value()->decodeFrame(sample.value(), keepBase).ok());
    ASSERT_TRUE(baseOnly.value()->finishDelayedFrames(keepBase).ok());
    ASSERT_EQ(base.size(), 1u);
    // With no layers requested the picture comes as the plain image alone, without a tagged group.
    EXPECT_TRUE(base[0].taggedBufferGroup.empty());
    EXPECT_TRUE(base[0].imageBuffer);
}

TEST_F(SampleBufferGeneratorTest, RefusesWhatIsNoMovie) {
    EXPECT_FALSE(SampleBufferGenerator::create(nullptr).ok());
    EXPECT_FALSE(SampleBufferGenerator::create(Asset::assetWithPath(s_directory->file("missing.mov"))).ok());
    const std::string text = s_directory->file("text.mov");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // generator opens it.
    std::ofstream(text) << "not a movie";
    EXPECT_FALSE(SampleBufferGenerator::create(Asset::assetWithPath(text)).ok());

}

}  // namespace
