// Reading movies: what an asset says of its tracks, and the decoded samples
// a reader hands out (both views of a two-view movie with their eyes, PCM
// sound), checked against movies made by the x265 and ffmpeg tools.

#include "movie/Asset.h"
#include "movie/AssetReader.h"
#include "movie/MovieWriter.h"
#include "support/StereoSourceMovies.h"
#include "support/SyntheticStereoCamera.h"
#include "support/TemporaryDirectory.h"
#include "codec/PixelTransferSession.h"
#include "codec/VideoCompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

namespace {

using namespace lumo;
using test::StereoLayout;

// Twenty frames at 20 a second make a movie of one second, with the tone starting halfway. The
// durations, frame numbers and sample counts expected below follow from these values.
constexpr int kEyeWidth = 320;
constexpr int kEyeHeight = 240;
constexpr int kFramesPerSecond = 20;
constexpr int kFrameCount = 20;
constexpr double kToneOnsetSeconds = 0.5;

// Movies made once for the whole file.
class Movies {
public:
    // A function-local static is built on first use and destroyed at program exit, so the tests
    // share one folder and a movie made by one can be read by the next.
    static Movies& shared() {
        static Movies movies;  // its folder goes when the tests end
        return movies;
    }
    // Makes the movie on the first request and finds it by name afterwards. The name holds the
    // layout and the faststart choice, the two things that vary; another option would have to go
    // into the name too, or a wrong file would be reused. The files are shared, so a test must not
    // change them.
    std::string movie(StereoLayout layout, bool faststart = false) {
        const std::string name = std::string(test::layoutName(layout)) + (faststart ? "-faststart" : "") + ".mov";
        const std::string path = m_directory.file(name);
        if (!std::filesystem::exists(path)) {
            test::SourceMovieOptions options;
            options.eyeWidth = kEyeWidth;
            options.eyeHeight = kEyeHeight;
            options.framesPerSecond = kFramesPerSecond;
            options.frameCount = kFrameCount;
            options.toneOnsetSeconds = kToneOnsetSeconds;
            options.faststart = faststart;
            EXPECT_EQ(test::makeSourceMovie(path, layout, options), "");
        }
        return path;
    }
    std::string file(const std::string& name) const { return m_directory.file(name); }

private:
    test::TemporaryDirectory m_directory;
};

// A short H.264 movie written by our own writer, turned by `degrees`.
std::string writeRotatedMovie(const std::string& path, double degrees) {
    // The compressor comes first because its parameter sets go into the writer's input settings.
    // The writer then takes its steps in order: add the input, start writing, start the session,
    // append, mark the input finished, finish.
    VideoCompressorSettings settings;
    settings.codec = VideoCodecType::H264;
    settings.width = 64;
    settings.height = 48;
    auto compressor = VideoCompressor::create(settings);
    EXPECT_TRUE(compressor.ok());
    auto writer = MovieWriter::create(path, MovieFileType::QuickTimeMovie);
    EXPECT_TRUE(writer.ok());
    MovieVideoInputSettings video;
    video.codec = VideoCodecType::H264;
    video.width = 64;
    video.height = 48;
    video.parameterSets = compressor.value()->parameterSets();
    video.rotationDegrees = degrees;
    EXPECT_TRUE(writer.value()->addVideoInput(video).ok());
    EXPECT_TRUE(writer.value()->startWriting());
    writer.value()->startSession(MediaTime::zero());
    // The picture is never filled in, since the test that uses this movie looks at the track's
    // matrix and not at pixels.
    const PixelBufferRef frame = PixelBuffer::create(PixelFormat::BGRA32, 64, 48);
    std::vector<SampleBufferRef> samples;
    for (int i = 0; i < 3; ++i) {
        auto encoded = compressor.value()->encode(*frame, MediaTime::make(i, 30), MediaTime::make(1, 30));
        EXPECT_TRUE(encoded.ok());
        for (auto& sample : encoded.value())
            samples.push_back(sample);
    }
    // An encoder may hold frames back, so encode() can return fewer samples than frames given;
    // flush() hands out the rest.
    auto delayed = compressor.value()->flush();
    EXPECT_TRUE(delayed.ok());
    for (auto& sample : delayed.value())
        samples.push_back(sample);
    for (const SampleBufferRef& sample : samples)
        writer.value()->appendVideo(*sample);
    writer.value()->markVideoFinished();
    // Completion is reported through a callback, so the promise makes this function wait for it.
    // Without the wait the status could be read too early, and the callback could touch a promise
    // that is already destroyed.
    std::promise<void> done;
    writer.value()->finishWriting([&] { done.set_value(); });
    done.get_future().wait();
    EXPECT_EQ(writer.value()->status(), MovieWriter::Status::Completed);
    return path;
}

TEST(Asset, DescribesEachTrackOfAMovie) {
    const AssetRef twoView = Asset::assetWithPath(Movies::shared().movie(StereoLayout::TwoView));
    ASSERT_TRUE(twoView->load().ok()) << twoView->load().error().description;
    EXPECT_NEAR(twoView->duration().seconds(), 1.0, 0.05);
    const auto videoTracks = twoView->tracksWithMediaType(MediaType::Video);
    ASSERT_EQ(videoTracks.size(), 1u);
    const AssetTrack& video = videoTracks[0];
    EXPECT_EQ(video.codecType, "hvc1");
    EXPECT_FLOAT_EQ(video.nominalFrameRate, float(kFramesPerSecond));
    EXPECT_EQ(video.naturalSize, (Size{kEyeWidth, kEyeHeight}));
    // One frame lasts 50 ms, so a tolerance of 10 ms would catch a missing or extra frame. The
    // duration of the whole movie, which also covers the sound, gets the looser 50 ms.
    EXPECT_NEAR(video.timeRange.duration.seconds(), 1.0, 0.01);
    EXPECT_EQ(video.sampleCount, kFrameCount);
    EXPECT_EQ(video.preferredTransform, AffineTransform{});
    EXPECT_TRUE(video.hasMediaCharacteristic(MediaCharacteristic::ContainsStereoMultiviewVideo));
    EXPECT_FALSE(video.hasMediaCharacteristic(MediaCharacteristic::ContainsHDRVideo));
    // A track found by its ID must be the same one that the search by media type returned; the
    // stream index serves to compare them.
    EXPECT_EQ(twoView->trackWithTrackID(video.trackID)->streamIndex, video.streamIndex);
    const auto audioTracks = twoView->tracksWithMediaType(MediaType::Audio);
    ASSERT_EQ(audioTracks.size(), 1u);
    EXPECT_EQ(audioTracks[0].codecType, "mp4a");
    EXPECT_EQ(audioTracks[0].sampleRate, 44100);
    EXPECT_EQ(audioTracks[0].channelCount, 2);

    const AssetRef packed = Asset::assetWithPath(Movies::shared().movie(StereoLayout::FullSideBySide));
    ASSERT_EQ(packed->tracksWithMediaType(MediaType::Video).size(), 1u);
    const AssetTrack packedVideo = packed->tracksWithMediaType(MediaType::Video)[0];
    // A packed movie is stored as one ordinary picture, so the size is that of both eyes together,
    // 640 by 240.
    EXPECT_EQ(packedVideo.naturalSize, (Size{kEyeWidth * 2, kEyeHeight}));
    EXPECT_FALSE(packedVideo.hasMediaCharacteristic(MediaCharacteristic::ContainsStereoMultiviewVideo))
        << "one view holding both eyes is not a two-view track";
}

TEST(Asset, PreferredTransformIsTheTrackMatrix) {
    // The four turns pair with the matrix expected from the file, in the order a, b, c, d and then
    // the two offsets. A quarter turn moves the ones into b and c with opposite signs, and 270
    // degrees swaps those signs against 90.
    const std::pair<double, AffineTransform> cases[] = {
        {0, AffineTransform{}},
        {90, AffineTransform{0, 1, -1, 0, 0, 0}},
        {180, AffineTransform{-1, 0, 0, -1, 0, 0}},
        {270, AffineTransform{0, -1, 1, 0, 0, 0}},
    };
    for (const auto& [degrees, expected] : cases) {
        SCOPED_TRACE(degrees);
        const std::string path =
            writeRotatedMovie(Movies::shared().file("turned-" + std::to_string(int(degrees)) + ".mov"), degrees);
        const auto tracks = Asset::assetWithPath(path)->tracksWithMediaType(MediaType::Video);
        ASSERT_EQ(tracks.size(), 1u);
        const AffineTransform& transform = tracks[0].preferredTransform;
        // The matrix is stored in fixed point in the file, so the terms are compared with a
        // tolerance. The offsets are not compared.
        EXPECT_NEAR(transform.a, expected.a, 1e-4);
        EXPECT_NEAR(transform.b, expected.b, 1e-4);
        EXPECT_NEAR(transform.c, expected.c, 1e-4);
        EXPECT_NEAR(transform.d, expected.d, 1e-4);
    }
}

TEST(Asset, AFileThatCannotBeReadHasNoTracksAndSaysWhy) {
    std::ofstream(Movies::shared().file("words.mov")) << "only words";
    // A path with nothing there is an Io error, while something that exists but is no movie, such
    // as text or a folder, is InvalidInput.
    const struct {
        std::string path;
        ErrorKind kind;
    } cases[] = {
        {Movies::shared().file("absent.mov"), ErrorKind::Io},
        {Movies::shared().file("words.mov"), ErrorKind::InvalidInput},
        {std::filesystem::temp_directory_path().string(), ErrorKind::InvalidInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const AssetRef asset = Asset::assetWithPath(c.path);
        ASSERT_FALSE(asset->load().ok());
        // load() is called again on the same asset and must still report the failure, so callers
        // may ask at any point. The reader made from such an asset must pass on the same kind of
        // error.
        EXPECT_EQ(asset->load().error().kind, c.kind) << asset->load().error().description;
        EXPECT_TRUE(asset->tracks().empty());
        EXPECT_FALSE(asset->duration().isValid());
        auto reader = AssetReader::assetReaderWithAsset(asset);
        ASSERT_FALSE(reader.ok());
        EXPECT_EQ(reader.error().kind, c.kind);
    }
}

// Builds a reader with one video and one audio output, handed back through the two reference
// parameters, and leaves it unstarted so that a test can still set a time range. The asset must
// have a track of both kinds, since at(0) throws on an empty list. A null return means that the
// reader could not be created.
std::shared_ptr<AssetReader> readerFor(const AssetRef& asset, std::shared_ptr<AssetReaderTrackOutput>& video,
                                       std::shared_ptr<AssetReaderTrackOutput>& audio, bool allViews) {
    auto created = AssetReader::assetReaderWithAsset(asset);
    EXPECT_TRUE(created.ok());
    if (!created.ok())
        return nullptr;
    auto reader = created.value();
    VideoOutputSettings videoSettings;
    // Naming layers 0 and 1 asks for both views of a two-view track; otherwise the list keeps its
    // default.
    if (allViews)
        videoSettings.videoLayerIds = {0, 1};
    video = AssetReaderTrackOutput::videoOutput(asset->tracksWithMediaType(MediaType::Video).at(0), videoSettings);
    audio = AssetReaderTrackOutput::audioOutput(asset->tracksWithMediaType(MediaType::Audio).at(0), {});
    EXPECT_TRUE(reader->addOutput(video).ok());
    EXPECT_TRUE(reader->addOutput(audio).ok());
    return reader;
}

TEST(AssetReader, ReturnsBothViewsOfEachFrameWithTheirEyes) {
    const AssetRef asset = Asset::assetWithPath(Movies::shared().movie(StereoLayout::TwoView));
    std::shared_ptr<AssetReaderTrackOutput> video;
    std::shared_ptr<AssetReaderTrackOutput> audio;
    auto reader = readerFor(asset, video, audio, true);
    ASSERT_TRUE(reader);
    // readerFor() has already added this output, so adding it a second time must be refused.
    EXPECT_FALSE(reader->canAddOutput(*video)) << "an output belongs to one reader";
    ASSERT_TRUE(reader->startReading());
    EXPECT_EQ(reader->status(), AssetReader::Status::Reading);

    int frame = 0;
    while (auto sample = video->copyNextSampleBuffer()) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_TRUE(sample->sampleBuffer);
        // Frame n is shown at n/20 s, so frame 7 belongs at 0.35 s.
        EXPECT_NEAR(sample->sampleBuffer->presentationTimeStamp().seconds(), double(frame) / kFramesPerSecond, 1e-6);
        EXPECT_NEAR(sample->sampleBuffer->duration().seconds(), 1.0 / kFramesPerSecond, 1e-6);
        ASSERT_EQ(sample->taggedBufferGroup.size(), 2u);
        for (const TaggedBuffer& view : sample->taggedBufferGroup) {
            ASSERT_TRUE(view.buffer);
            EXPECT_EQ(view.buffer->format(), PixelFormat::BGRA32);
            EXPECT_EQ(view.eye, view.videoLayerId == 0 ? StereoView::Left : StereoView::Right)
                << "x265 names view 0 the left eye";
            // The eye and frame number are read back from the pixels themselves. This catches
            // views that carry the right tags but the wrong picture, or a view paired with one
            // from another frame.
            const auto identity = test::SyntheticStereoCamera::identify(
                view.buffer->data(), view.buffer->width(), view.buffer->height(), view.buffer->bytesPerRow());
            EXPECT_EQ(identity.eye, view.eye);
            EXPECT_EQ(identity.frame, frame);
        }
        // The sample's plain image is the very buffer of the first view, so code that knows
        // nothing of tagged groups still gets a picture.
        EXPECT_EQ(sample->sampleBuffer->imageBuffer(), sample->taggedBufferGroup[0].buffer);
        ++frame;
    }
    EXPECT_EQ(frame, kFrameCount);
    EXPECT_EQ(reader->status(), AssetReader::Status::Reading) << "the audio output is still open";
    // The reader is complete only once both outputs have run to their end, so the sound is drained
    // here before the status is checked again.
    while (audio->copyNextSampleBuffer()) {
    }
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
    // Asking again after the end gives nothing once more, so a caller's loop may overrun without
    // harm.
    EXPECT_FALSE(video->copyNextSampleBuffer());
}

// Every video sample of `asset` as an output with `settings` hands them out.
std::vector<AssetReaderSample> readVideo(const AssetRef& asset, const VideoOutputSettings& settings) {
    // Makes a fresh reader for each call, so the same asset can be read repeatedly with different
    // settings. The video output is the only one added, and draining it is therefore enough to
    // reach Completed.
    std::vector<AssetReaderSample> samples;
    auto created = AssetReader::assetReaderWithAsset(asset);
    EXPECT_TRUE(created.ok());
    if (!created.ok())
        return samples;
    auto output = AssetReaderTrackOutput::videoOutput(asset->tracksWithMediaType(MediaType::Video).at(0), settings);
    EXPECT_TRUE(created.value()->addOutput(output).ok());
    EXPECT_TRUE(created.value()->startReading());
    while (auto sample = output->copyNextSampleBuffer())
        samples.push_back(std::move(*sample));
    EXPECT_EQ(created.value()->status(), AssetReader::Status::Completed);
    return samples;
}

// Which eye and frame a region of a picture shows, brought back to one eye's size.
test::SyntheticStereoCamera::Identity identifyRegion(const PixelBuffer& picture, test::Region region) {
    // Brings the picture to BGRA whatever its format, because the resampling and the
    // identification below work on BGRA bytes.
    PixelBufferRef bgra = PixelBuffer::create(PixelFormat::BGRA32, picture.width(), picture.height());
    if (picture.format() == PixelFormat::BGRA32) {
        // Rows are copied one at a time because either buffer may have padding at the end of its
        // rows.
        for (int y = 0; y < picture.height(); ++y)
            std::memcpy(bgra->row(0, y), picture.row(0, y), size_t(picture.width()) * 4);
    } else {
        PixelTransferSession transfer;
        EXPECT_TRUE(transfer.transferImage(picture, *bgra).ok());
    }
    // resampleBgra() is given a width but no row stride, so the rows must follow one another
    // without padding.
    std::vector<uint8_t> tight(size_t(picture.width()) * size_t(picture.height()) * 4);
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(tight.data() + size_t(y) * size_t(picture.width()) * 4, bgra->row(0, y), size_t(picture.width()) * 4);
    // A half-size part, such as 160 by 240, is stretched back to 320 by 240 here, so full and half
    // packings can be identified in the same way.
    const auto eye = test::resampleBgra(tight, picture.width(), picture.height(), region, kEyeWidth, kEyeHeight);
    return test::SyntheticStereoCamera::identify(eye.data(), kEyeWidth, kEyeHeight, size_t(kEyeWidth) * 4);
}

TEST(AssetReader, PacksBothViewsStraightIntoOnePicture) {
    struct Case {
        const char* name;
        ViewPacking packing;
        bool half;
        bool rightEyeFirst;
        PixelFormat format;
    };
    const Case cases[] = {
        {"full side by side, 4:2:0", ViewPacking::SideBySide, false, false, PixelFormat::YUV420BiPlanar8},
        {"full over-under, right eye first, 4:2:0", ViewPacking::OverUnder, false, true, PixelFormat::YUV420BiPlanar8},
        {"half side by side, right eye first, 4:2:0", ViewPacking::SideBySide, true, true, PixelFormat::YUV420BiPlanar8},
        {"half over-under, 4:2:0", ViewPacking::OverUnder, true, false, PixelFormat::YUV420BiPlanar8},
        {"full side by side, right eye first, BGRA", ViewPacking::SideBySide, false, true, PixelFormat::BGRA32},
        {"half over-under, BGRA", ViewPacking::OverUnder, true, false, PixelFormat::BGRA32},
    };
    const AssetRef asset = Asset::assetWithPath(Movies::shared().movie(StereoLayout::TwoView));
    // The two views read separately, once for each pixel format, are the reference for the packed
    // pictures: they supply the expected times and, at full size, the expected bytes.
    std::map<PixelFormat, std::vector<AssetReaderSample>> separate;
    for (const PixelFormat format : {PixelFormat::YUV420BiPlanar8, PixelFormat::BGRA32}) {
        VideoOutputSettings settings;
        settings.pixelFormat = format;
        settings.videoLayerIds = {0, 1};
        separate[format] = readVideo(asset, settings);
        ASSERT_EQ(separate[format].size(), size_t(kFrameCount));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoOutputSettings settings;
        settings.pixelFormat = c.format;
        settings.videoLayerIds = {0, 1};
        settings.viewPacking = c.packing;
        settings.packsHalf = c.half;
        settings.packsRightEyeFirst = c.rightEyeFirst;
        const std::vector<AssetReaderSample> packed = readVideo(asset, settings);
        ASSERT_EQ(packed.size(), size_t(kFrameCount));
        const bool sideBySide = c.packing == ViewPacking::SideBySide;
        // Only a full packing doubles a side. Full side by side is 640 by 240 with parts of 320 by
        // 240; half side by side stays 320 by 240 with parts of 160 by 240; full over-under is 320
        // by 480.
        const int width = kEyeWidth * (sideBySide && !c.half ? 2 : 1);
        const int height = kEyeHeight * (!sideBySide && !c.half ? 2 : 1);
        const int partWidth = sideBySide ? width / 2 : width;
        const int partHeight = sideBySide ? height : height / 2;
        // Bytes for one column of a row. The value 1 also fits the chroma plane of 4:2:0, where
        // each pair of columns shares two interleaved bytes, so a part's offset and length in
        // bytes equal those in the luma plane.
        const size_t sampleBytes = c.format == PixelFormat::BGRA32 ? 4 : 1;
        for (int frame = 0; frame < kFrameCount; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const AssetReaderSample& sample = packed[size_t(frame)];
            ASSERT_TRUE(sample.sampleBuffer && sample.sampleBuffer->imageBuffer());
            EXPECT_TRUE(sample.taggedBufferGroup.empty());
            EXPECT_EQ(sample.packedViewCount, 2) << "both eyes are in the picture";
            EXPECT_TRUE(sameTime(sample.sampleBuffer->presentationTimeStamp(),
                                 separate[c.format][size_t(frame)].sampleBuffer->presentationTimeStamp()));
            const PixelBuffer& picture = *sample.sampleBuffer->imageBuffer();
            ASSERT_EQ(picture.format(), c.format);
            ASSERT_EQ(picture.width(), width);
            ASSERT_EQ(picture.height(), height);
            for (int part = 0; part < 2; ++part) {
                // Part 0 is the left or upper one. The comparison acts as an exclusive or: part 0
                // with the right eye first gives true != true, so Right, and part 1 then gives
                // Left.
                const StereoView eye = (part == 0) != c.rightEyeFirst ? StereoView::Left : StereoView::Right;
                const test::Region region{sideBySide ? part * partWidth : 0, sideBySide ? 0 : part * partHeight,
                                          partWidth, partHeight};
                const auto seen = identifyRegion(picture, region);
                EXPECT_EQ(seen.eye, eye) << "part " << part;
                EXPECT_EQ(seen.frame, frame) << "part " << part;
                // Half-size parts have been rescaled, so their bytes have no direct counterpart in
                // the separate views; the identification above has to do for them.
                if (c.half)
                    continue;
                // At full size, each part is the eye's own picture, sample for sample.
                const TaggedBufferGroup& views = separate[c.format][size_t(frame)].taggedBufferGroup;
                const auto view = std::find_if(views.begin(), views.end(),
                                               [&](const TaggedBuffer& tagged) { return tagged.eye == eye; });
                ASSERT_NE(view, views.end());
                // Differing rows are counted rather than reported one by one, so a wrong part
                // gives a single failure that shows how much of it is wrong.
                int differentRows = 0;
                for (int plane = 0; plane < picture.planeCount(); ++plane) {
                    // Chroma has half as many rows as luma: the lower part of a 480-row picture
                    // starts at row 240 in plane 0 and at row 120 in plane 1. BGRA has one plane
                    // and never takes the halved values.
                    const int rows = plane == 0 ? partHeight : partHeight / 2;
                    const int top = plane == 0 ? region.y : region.y / 2;
                    for (int y = 0; y < rows; ++y)
                        if (std::memcmp(picture.row(plane, top + y) + size_t(region.x) * sampleBytes,
                                        view->buffer->row(plane, y), size_t(partWidth) * sampleBytes) != 0)
                            ++differentRows;
                }
                EXPECT_EQ(differentRows, 0) << "part " << part;
            }
        }
    }

    // A stream with one view packs nothing: each picture comes as it is,
    // marked as holding one view, so a caller can tell it from a packed one.
    const AssetRef single = Asset::assetWithPath(Movies::shared().movie(StereoLayout::HalfSideBySide));
    VideoOutputSettings settings;
    settings.pixelFormat = PixelFormat::YUV420BiPlanar8;
    settings.videoLayerIds = {0, 1};
    settings.viewPacking = ViewPacking::SideBySide;
    const std::vector<AssetReaderSample> pictures = readVideo(single, settings);
    ASSERT_EQ(pictures.size(), size_t(kFrameCount));
    for (const AssetReaderSample& sample : pictures) {
        EXPECT_EQ(sample.packedViewCount, 1);
        ASSERT_TRUE(sample.sampleBuffer && sample.sampleBuffer->imageBuffer());
        // The eyes already share this 320-wide picture; a width of 640 would mean that it had been
        // packed a second time.
        EXPECT_EQ(sample.sampleBuffer->imageBuffer()->width(), kEyeWidth);
    }
}

TEST(AssetReader, AudioIsLinearPcmInStepWithTheMovie) {
    const AssetRef asset = Asset::assetWithPath(Movies::shared().movie(StereoLayout::HalfSideBySide));
    std::shared_ptr<AssetReaderTrackOutput> video;
    std::shared_ptr<AssetReaderTrackOutput> audio;
    auto reader = readerFor(asset, video, audio, false);
    ASSERT_TRUE(reader && reader->startReading());
    std::vector<float> samples;
    // Invalid marks that no buffer has come yet. The first one sets the start time, and the later
    // ones must begin exactly where the previous one ended.
    MediaTime expectedNext = MediaTime::invalid();
    double firstSeconds = -1;
    while (auto sample = audio->copyNextSampleBuffer()) {
        const auto& pcm = sample->sampleBuffer->audioData();
        ASSERT_TRUE(pcm);
        EXPECT_EQ(pcm->sampleFormat, AudioData::SampleFormat::Int16);
        EXPECT_EQ(pcm->channelCount, 2);
        EXPECT_EQ(pcm->sampleRate, 44100);
        const MediaTime time = sample->sampleBuffer->presentationTimeStamp();
        if (expectedNext.isValid())
            EXPECT_TRUE(sameTime(time, expectedNext)) << "the sound runs on without gaps";
        else
            firstSeconds = time.seconds();
        expectedNext = time + sample->sampleBuffer->duration();
        const auto* values = reinterpret_cast<const int16_t*>(pcm->bytes.data());
        // frameCount counts moments in time, each with one value for each of the two channels,
        // hence the factor 2. Dividing by 32768 maps the 16-bit range to -1 up to just below 1.
        for (int64_t i = 0; i < pcm->frameCount * 2; ++i)
            samples.push_back(values[i] / 32768.0f);
    }
    EXPECT_NEAR(firstSeconds, 0.0, 1e-3);
    // Two values make a frame, so 88200 values are 44100 frames, or one second.
    EXPECT_NEAR(double(samples.size()) / 2 / 44100, 1.0, 0.05);
    // The onset is measured from the first sample read, so the time of that sample is added to
    // place it on the movie's own timeline.
    EXPECT_NEAR(firstSeconds + test::toneOnsetSeconds(samples, 2, 44100), kToneOnsetSeconds, 0.02);
}

TEST(AssetReader, TimeRangeSeeksAndCutsBothTracks) {
    const AssetRef asset = Asset::assetWithPath(Movies::shared().movie(StereoLayout::TwoView));
    std::shared_ptr<AssetReaderTrackOutput> video;
    std::shared_ptr<AssetReaderTrackOutput> audio;
    auto reader = readerFor(asset, video, audio, true);
    ASSERT_TRUE(reader);
    // The range is a start and a duration, not a start and an end: it begins at 1/2 s and lasts
    // 1/4 s. The end is exclusive, so frame 15, shown at exactly 0.75 s, stays out.
    reader->setTimeRange(TimeRange{MediaTime::make(1, 2), MediaTime::make(1, 4)});
    ASSERT_TRUE(reader->startReading());
    std::vector<int> frames;
    // The video is drained before the sound is touched, so an output must not depend on the other
    // being pulled in step with it.
    while (auto sample = video->copyNextSampleBuffer()) {
        const TaggedBuffer& view = sample->taggedBufferGroup.at(0);
        frames.push_back(test::SyntheticStereoCamera::identify(view.buffer->data(), view.buffer->width(),
                                                               view.buffer->height(), view.buffer->bytesPerRow())
                             .frame);
    }
    EXPECT_EQ(frames, (std::vector<int>{10, 11, 12, 13, 14})) << "0.5 s to 0.75 s at 20 frames a second";
    int64_t soundFrames = 0;
    MediaTime first = MediaTime::invalid();
    while (auto sample = audio->copyNextSampleBuffer()) {
        if (!first.isValid())
            first = sample->sampleBuffer->presentationTimeStamp();
        soundFrames += sample->sampleBuffer->audioData()->frameCount;
    }
    EXPECT_NEAR(first.seconds(), 0.5, 1e-4);
    // A quarter of a second is 11025 sound frames, and the tolerance of 1 ms is about 44 of them.
    // An AAC packet usually holds 1024, so the decoded sound must be cut inside a packet and not
    // merely at its edges.
    EXPECT_NEAR(double(soundFrames) / 44100, 0.25, 1e-3);
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
}

TEST(AssetReader, VideoAndAudioArePulledFromTwoThreadsAtOnce) {
    const AssetRef asset = Asset::assetWithPath(Movies::shared().movie(StereoLayout::FullOverUnder));
    std::shared_ptr<AssetReaderTrackOutput> video;
    std::shared_ptr<AssetReaderTrackOutput> audio;
    auto reader = readerFor(asset, video, audio, false);
    ASSERT_TRUE(reader && reader->startReading());
    // Each counter is written by one thread and read here only after both joins, so neither needs
    // a lock or an atomic.
    int frames = 0;
    int64_t soundFrames = 0;
    std::thread videoThread([&] {
        while (auto sample = video->copyNextSampleBuffer())
            ++frames;
    });
    std::thread audioThread([&] {
        while (auto sample = audio->copyNextSampleBuffer())
            soundFrames += sample->sampleBuffer->audioData()->frameCount;
    });
    videoThread.join();
    audioThread.join();
    EXPECT_EQ(frames, kFrameCount);
    EXPECT_NEAR(double(soundFrames) / 44100, 1.0, 0.05);
    // Whichever output ends last must complete the reader, whatever order the two threads finish
    // in.
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed);
}

TEST(AssetReader, ATruncatedMovieFailsTheReadAndACancelStopsIt) {
    // The index comes first, the samples are cut off: the file opens, the read fails.
    const std::string whole = Movies::shared().movie(StereoLayout::FullSideBySide, true);
    const std::string cut = Movies::shared().file("cut.mov");
    // The cut is made on a copy because the whole movie is shared through Movies and is read again
    // further down.
    std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
    // Two thirds of the file keeps the index at its front and loses the tail of the samples that
    // the index points to.
    std::filesystem::resize_file(cut, std::filesystem::file_size(whole) * 2 / 3);
    const AssetRef asset = Asset::assetWithPath(cut);
    ASSERT_TRUE(asset->load().ok());
    std::shared_ptr<AssetReaderTrackOutput> video;
    std::shared_ptr<AssetReaderTrackOutput> audio;
    auto reader = readerFor(asset, video, audio, false);
    ASSERT_TRUE(reader);
    // The missing data already shows when reading starts, not at some later sample. From then on
    // the reader carries the error and its outputs give nothing.
    EXPECT_FALSE(reader->startReading());
    EXPECT_EQ(reader->status(), AssetReader::Status::Failed);
    ASSERT_TRUE(reader->error());
    EXPECT_EQ(reader->error()->kind, ErrorKind::InvalidInput) << reader->error()->description;
    EXPECT_FALSE(video->copyNextSampleBuffer());

    // A cancel stops every output.
    const AssetRef good = Asset::assetWithPath(whole);
    // The call puts new outputs into video and audio, so the checks below concern the running
    // reader and no longer the failed one.
    auto running = readerFor(good, video, audio, false);
    ASSERT_TRUE(running && running->startReading());
    // One sample is taken first so that the cancel meets a reader in the middle of its work, with
    // more frames still to come.
    EXPECT_TRUE(video->copyNextSampleBuffer());
    running->cancelReading();
    EXPECT_EQ(running->status(), AssetReader::Status::Cancelled);
    EXPECT_FALSE(video->copyNextSampleBuffer());
    EXPECT_FALSE(audio->copyNextSampleBuffer());
}

TEST(AssetReader, OutputsMatchTheirTrackAndReader) {
    const AssetRef asset = Asset::assetWithPath(Movies::shared().movie(StereoLayout::HalfOverUnder));
    const AssetTrack videoTrack = asset->tracksWithMediaType(MediaType::Video).at(0);
    const AssetTrack audioTrack = asset->tracksWithMediaType(MediaType::Audio).at(0);
    // An output for the wrong kind of track, or with a sample rate that is not a whole number,
    // comes back empty at creation, before a reader is involved.
    EXPECT_FALSE(AssetReaderTrackOutput::videoOutput(audioTrack, {}));
    EXPECT_FALSE(AssetReaderTrackOutput::audioOutput(videoTrack, {}));
    AudioOutputSettings odd;
    odd.sampleRate = 44100.5;
    EXPECT_FALSE(AssetReaderTrackOutput::audioOutput(audioTrack, odd));

    auto reader = AssetReader::assetReaderWithAsset(asset).value();
    AssetTrack foreign = videoTrack;
    // The track is of the right kind but has an ID that the asset does not know, so here it is the
    // reader that refuses, in addOutput().
    foreign.trackID = 99;
    EXPECT_FALSE(reader->addOutput(AssetReaderTrackOutput::videoOutput(foreign, {})).ok());
    // Starting without outputs succeeds and completes at once, as there is no output left to
    // drain. The set of outputs is fixed from then on, so even a matching one is refused.
    ASSERT_TRUE(reader->startReading());
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed) << "nothing to read";
    EXPECT_FALSE(reader->addOutput(AssetReaderTrackOutput::videoOutput(videoTrack, {})).ok()) << "too late";
}

}  // namespace
