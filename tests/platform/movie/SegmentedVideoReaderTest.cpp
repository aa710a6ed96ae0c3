// Segment-parallel decoding: the samples, views, eyes and times a segmented
// reader hands out are those of one serial reader of the same track, in the
// same order, whatever the movie's key frames and B-frames; a cancel stops
// every decoder; a truncated movie fails as it does serially.

#include "movie/Asset.h"
#include "movie/AssetReader.h"
#include "movie/SegmentedVideoReader.h"
#include "support/HangBound.h"
#include "support/StereoSourceMovies.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

using namespace lumo;
using test::StereoLayout;
using Clock = std::chrono::steady_clock;

// Not a multiple of 8, 5 or 10, except that 5 and 10 leave 1 and 6 frames over and 8 leaves 4, so
// the last segment is shorter than the others in each of those cases.
constexpr int kFrameCount = 36;

// The name serves as file name and as test name, so each set of options needs its own. An interval
// of 0 asks for no particular key frame spacing, and the segment count is then not checked.
struct MovieCase {
    const char* name;
    StereoLayout layout;
    int bFrames;
    int keyFrameInterval;
};

// Makes each source movie on first request and keeps it in one directory shared by the tests of
// the process, so a movie is encoded once however many tests read it.
class SourceMovies {
public:
    static SourceMovies& shared() {
        static SourceMovies* movies = new SourceMovies;
        return *movies;
    }
    // A movie is looked up by name and faststart alone. A second case with the same name but other
    // options would be given the first one's file.
    std::string movie(const MovieCase& movieCase, bool faststart = false) {
        const std::string path = m_directory.file(std::string(movieCase.name) + (faststart ? "-faststart" : "") + ".mov");
        if (!std::filesystem::exists(path)) {
            test::SourceMovieOptions options;
            options.eyeWidth = 160;
            options.eyeHeight = 96;
            options.frameCount = kFrameCount;
            options.bFrames = movieCase.bFrames;
            options.keyFrameInterval = movieCase.keyFrameInterval;
            options.faststart = faststart;
            EXPECT_EQ(test::makeSourceMovie(path, movieCase.layout, options), "");
        }
        return path;
    }
    std::string file(const std::string& name) const { return m_directory.file(name); }

private:
    test::TemporaryDirectory m_directory;
};

VideoOutputSettings outputSettings(StereoLayout layout, PixelFormat format) {
    VideoOutputSettings settings;
    settings.pixelFormat = format;
    // Only the two-view layout has a second layer to ask for. The packed layouts hold both eyes in
    // one picture, so their layer list stays as it is by default.
    if (layout == StereoLayout::TwoView)
        settings.videoLayerIds = {0, 1};
    return settings;
}

AssetTrack videoTrackOf(const AssetRef& asset) {
    return asset->tracksWithMediaType(MediaType::Video).at(0);
}

// Gives the reference the segmented reader is measured against: one reader with one output, read
// to its end. The range and the output are set before reading starts.
std::vector<AssetReaderSample> readSerially(const AssetRef& asset, const VideoOutputSettings& settings,
                                            std::optional<TimeRange> range) {
    auto reader = AssetReader::assetReaderWithAsset(asset).value();
    if (range)
        reader->setTimeRange(*range);
    auto output = AssetReaderTrackOutput::videoOutput(videoTrackOf(asset), settings);
    EXPECT_TRUE(reader->addOutput(output).ok());
    EXPECT_TRUE(reader->startReading());
    std::vector<AssetReaderSample> samples;
    while (auto sample = output->copyNextSampleBuffer())
        samples.push_back(std::move(*sample));
    // An empty result ends the loop but does not say why; the status tells a finished read from
    // one that broke off.
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
    return samples;
}

// Reads the same track through the segmented reader, with the same settings and range as the
// serial one. The caller may pass a null pointer when the number of segments does not matter.
std::vector<AssetReaderSample> readInSegments(const AssetRef& asset, const VideoOutputSettings& settings,
                                              std::optional<TimeRange> range, int* segments = nullptr) {
    SegmentedVideoReader::Settings parallel;
    parallel.video = settings;
    if (range)
        parallel.timeRange = *range;
    // Small limits put the ordering under strain: a movie with a key frame every 5 frames has 8
    // segments, more than three decoders can work on at once.
    parallel.maximumDecoders = 3;
    parallel.samplesAhead = 2;
    auto reader = SegmentedVideoReader::create(asset, videoTrackOf(asset), parallel);
    EXPECT_TRUE(reader.ok());
    // Without a reader there is nothing to call below; the empty list then also fails the
    // comparison of sizes.
    if (!reader.ok())
        return {};
    if (segments)
        *segments = reader.value()->segmentCount();
    EXPECT_TRUE(reader.value()->startReading());
    std::vector<AssetReaderSample> samples;
    while (auto sample = reader.value()->copyNextSampleBuffer())
        samples.push_back(std::move(*sample));
    EXPECT_EQ(reader.value()->status(), AssetReader::Status::Completed);
    return samples;
}

// Compares format and dimensions first, so that the row lengths worked out from one buffer hold
// for the other as well.
bool samePixels(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.format() != b.format() || a.width() != b.width() || a.height() != b.height() || a.planeCount() != b.planeCount())
        return false;
    for (int plane = 0; plane < a.planeCount(); ++plane) {
        // Only the bytes that hold picture are compared, since padding at the end of a row may
        // differ. At a width of 160 a BGRA row is 640 bytes, a luma row 160, and a chroma row 80
        // pairs of two bytes, again 160.
        const size_t bytes = a.format() == PixelFormat::BGRA32 ? size_t(a.width()) * 4 : size_t(a.planeWidth(plane)) *
                                                                  (plane == 0 ? 1 : 2);
        for (int y = 0; y < a.planeHeight(plane); ++y)
            if (std::memcmp(a.row(plane, y), b.row(plane, y), bytes) != 0)
                return false;
    }
    return true;
}

void expectSameSamples(const std::vector<AssetReaderSample>& serial, const std::vector<AssetReaderSample>& parallel) {
    // The sizes must agree before indexing. A fatal failure here returns from this helper only,
    // and the calling test goes on.
    ASSERT_EQ(parallel.size(), serial.size());
    for (size_t i = 0; i < serial.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i));
        EXPECT_TRUE(sameTime(parallel[i].sampleBuffer->presentationTimeStamp(),
                             serial[i].sampleBuffer->presentationTimeStamp()))
            << parallel[i].sampleBuffer->presentationTimeStamp().seconds() << " vs "
            << serial[i].sampleBuffer->presentationTimeStamp().seconds();
        EXPECT_TRUE(samePixels(*parallel[i].sampleBuffer->imageBuffer(), *serial[i].sampleBuffer->imageBuffer()));
        // The same guard for the views: the inner loop indexes both groups by one counter.
        ASSERT_EQ(parallel[i].taggedBufferGroup.size(), serial[i].taggedBufferGroup.size());
        for (size_t view = 0; view < serial[i].taggedBufferGroup.size(); ++view) {
            const TaggedBuffer& ours = parallel[i].taggedBufferGroup[view];
            const TaggedBuffer& theirs = serial[i].taggedBufferGroup[view];
            EXPECT_EQ(ours.videoLayerId, theirs.videoLayerId);
            EXPECT_EQ(ours.eye, theirs.eye);
            EXPECT_TRUE(samePixels(*ours.buffer, *theirs.buffer)) << "view " << view;
        }
    }
}

class SegmentedDecoding : public testing::TestWithParam<MovieCase> {};

// Reads each movie serially and in segments, in both pixel formats, first whole and then over a
// range, and compares the two results sample by sample.
TEST_P(SegmentedDecoding, GivesTheSerialSamplesInOrderWholeAndAcrossASeek) {
    const MovieCase& movieCase = GetParam();
    const AssetRef asset = Asset::assetWithPath(SourceMovies::shared().movie(movieCase));
    ASSERT_TRUE(asset->load().ok());
    for (PixelFormat format : {PixelFormat::YUV420BiPlanar8, PixelFormat::BGRA32}) {
        SCOPED_TRACE(fourCharCode(format));
        const VideoOutputSettings settings = outputSettings(movieCase.layout, format);
        int segments = 0;
        const auto serial = readSerially(asset, settings, std::nullopt);
        EXPECT_EQ(int(serial.size()), kFrameCount);
        expectSameSamples(serial, readInSegments(asset, settings, std::nullopt, &segments));
        if (movieCase.keyFrameInterval > 0) {
            // Frames divided by interval, rounded up: 36 frames give 5 segments at an interval of
            // 8, 8 at 5 and 4 at 10. The condition above also keeps an interval of 0 out of the
            // division.
            EXPECT_EQ(segments, (kFrameCount + movieCase.keyFrameInterval - 1) / movieCase.keyFrameInterval);
        }

        // A range that starts and ends between key frames, as a seek makes.
        TimeRange range;
        // The range covers frames 7 to 26, which is 20 frames. With key frames every 8, frame 7
        // can only be decoded by starting at frame 0, yet frames 0 to 6 must not be handed out.
        range.start = MediaTime::make(7, 30);
        range.duration = MediaTime::make(20, 30);
        const auto serialRange = readSerially(asset, settings, range);
        EXPECT_EQ(serialRange.size(), 20u);
        expectSameSamples(serialRange, readInSegments(asset, settings, range));
    }
}

INSTANTIATE_TEST_SUITE_P(
    KeyFramesAndBFrames, SegmentedDecoding,
    testing::Values(MovieCase{"two-view-one-segment", StereoLayout::TwoView, 0, 0},
                    MovieCase{"two-view-every-8", StereoLayout::TwoView, 0, 8},
                    MovieCase{"two-view-every-5", StereoLayout::TwoView, 0, 5},
                    MovieCase{"packed-b-frames-one-segment", StereoLayout::FullOverUnder, 3, 0},
                    MovieCase{"packed-b-frames-every-10", StereoLayout::FullSideBySide, 4, 10}),
    [](const testing::TestParamInfo<MovieCase>& info) {
        std::string name = info.param.name;
        // GoogleTest allows only letters, digits and underscores in these names, so
        // 'two-view-every-8' becomes 'two_view_every_8'.
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(SegmentedVideoReader, ACancelStopsEveryDecoder) {
    const AssetRef asset =
        Asset::assetWithPath(SourceMovies::shared().movie(MovieCase{"two-view-every-4", StereoLayout::TwoView, 0, 4}));
    ASSERT_TRUE(asset->load().ok());
    SegmentedVideoReader::Settings settings;
    settings.video = outputSettings(StereoLayout::TwoView, PixelFormat::YUV420BiPlanar8);
    settings.maximumDecoders = 3;
    // With so little room ahead and only one sample taken, the decoders are still in the middle of
    // their work when the cancel comes.
    settings.samplesAhead = 1;
    auto created = SegmentedVideoReader::create(asset, videoTrackOf(asset), settings);
    ASSERT_TRUE(created.ok());
    // The result object owns the reader, so it has to outlive this reference.
    SegmentedVideoReader& reader = *created.value();
    ASSERT_GE(reader.segmentCount(), 3);
    ASSERT_TRUE(reader.startReading());
    ASSERT_TRUE(reader.copyNextSampleBuffer());
    // Every decoder gets to its segment and waits for room.
    const auto deadline = Clock::now() + test::kHang;
    while (reader.peakDecoders() < 3 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The peak must reach the limit of three and must not go over it.
    EXPECT_EQ(reader.peakDecoders(), 3);

    reader.cancelReading();
    EXPECT_EQ(reader.status(), AssetReader::Status::Cancelled);
    // No sample comes out after the cancel, even if some were already decoded and waiting.
    EXPECT_FALSE(reader.copyNextSampleBuffer());
    // Decoders may take a moment to wind down, so their number is polled. The deadline is the one
    // set before the first wait, so the two waits share one time limit.
    while (reader.runningDecoders() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(reader.runningDecoders(), 0) << "a decoder went on after the cancel";
    EXPECT_FALSE(reader.copyNextSampleBuffer());
}

TEST(SegmentedVideoReader, ATruncatedMovieFailsAsItDoesSerially) {
    // Faststart puts the 'moov' before the samples, so cutting the end of the file takes sample
    // data and leaves the index. The asset therefore still loads, and the failure comes when
    // reading starts.
    const std::string whole =
        SourceMovies::shared().movie(MovieCase{"two-view-every-6", StereoLayout::TwoView, 0, 6}, true);
    const std::string cut = SourceMovies::shared().file("cut.mov");
    // The cut is made on a copy, because the whole movie stays in the shared directory for later
    // requests.
    std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) * 2 / 3);
    const AssetRef asset = Asset::assetWithPath(cut);
    ASSERT_TRUE(asset->load().ok());
    const VideoOutputSettings settings = outputSettings(StereoLayout::TwoView, PixelFormat::YUV420BiPlanar8);

    auto serial = AssetReader::assetReaderWithAsset(asset).value();
    auto output = AssetReaderTrackOutput::videoOutput(videoTrackOf(asset), settings);
    ASSERT_TRUE(serial->addOutput(output).ok());
    EXPECT_FALSE(serial->startReading());
    ASSERT_TRUE(serial->error());

    SegmentedVideoReader::Settings parallel;
    parallel.video = settings;
    auto created = SegmentedVideoReader::create(asset, videoTrackOf(asset), parallel);
    ASSERT_TRUE(created.ok());
    SegmentedVideoReader& reader = *created.value();
    EXPECT_FALSE(reader.startReading());
    EXPECT_EQ(reader.status(), AssetReader::Status::Failed);
    ASSERT_TRUE(reader.error());
    // The serial reader's error is the measure: kind and wording must both match, so a caller
    // cannot tell from the error which reader was used.
    EXPECT_EQ(reader.error()->kind, serial->error()->kind);
    EXPECT_EQ(reader.error()->description, serial->error()->description);
    EXPECT_FALSE(reader.copyNextSampleBuffer());
}

}  // namespace
