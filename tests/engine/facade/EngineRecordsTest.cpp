// The job records' defaults and the layout vocabulary callers rely on, and
// the frame queue's ordering.

#include "facade/ImageSetting.h"
#include "facade/SpatialEngineError.h"
#include "playback/VideoFrameBuffer.h"
#include "facade/VideoSetting.h"

#include <gtest/gtest.h>

using namespace lumo;

// One table drives both records, so video and photo jobs have to agree on which layout codes stack
// the eyes vertically.
TEST(EngineRecords, OnlyOverUnderLayoutsAreVertical) {
    // The neighbours 2 and 5 pin the range to exactly 3 and 4; zero, negative and extreme codes
    // count as not vertical instead of being refused.
    const std::pair<int64_t, bool> cases[] = {{0, false}, {1, false}, {2, false}, {3, true},
                                              {4, true},  {5, false}, {-1, false}, {INT64_MIN, false},
                                              {INT64_MAX, false}};
    for (const auto& [code, vertical] : cases) {
        SCOPED_TRACE(code);
        VideoSetting video;
        video.hsbsCode = code;
        ImageSetting image;
        image.hsbsCode = code;
        EXPECT_EQ(video.isVertical(), vertical);
        EXPECT_EQ(image.isVertical(), vertical);
    }
}

TEST(EngineRecords, InitialisersSetOnlyTheirArguments) {
    // The arguments are positional and several share a type, so 7 and 2 differ on purpose: a swap
    // of handleCode and hsbsCode would show below.
    const auto video = VideoSetting::initWithWidth(1280, 720, 60, kAudioFormatMPEG4AAC, 1, 48000.0f, 96000, "a.MOV",
                                                   150, 12000, 7, 2, kVideoCodecTypeHEVC, false, 5000000, "M", "N");
    EXPECT_FALSE(video->isTimeLapseEnabled || video->isVideoHDR || video->isVideoStabilization ||
                 video->isInjectMetadata || video->isReversed);
    EXPECT_EQ(video->rotateAngle, 0.0f);
    EXPECT_EQ(video->algorithm, 0);
    EXPECT_EQ(video->handleCode, 7);
    EXPECT_EQ(video->hsbsCode, 2);

    const auto defaults = VideoSetting::defaultSetting();
    EXPECT_EQ(defaults->audioSampleRate, 44100.0f);
    EXPECT_EQ(defaults->bitRate, 19000000);
    EXPECT_EQ(defaults->videoCodec, kVideoCodecTypeH264);
    EXPECT_TRUE(defaults->isHeroEyeLeft);
    EXPECT_EQ(defaults->stereoCameraBaseline, 19240);

    // A conversion built through initWithUrl starts at 200 with a version, while a
    // default-constructed record starts at 0 with none. Code that needs the 200 must go through
    // the initialiser.
    const auto conversion = ImageSetting::initWithUrl("in.HEIC", 100, 50, "out.HEIC", "public.heic", 1, 4, "M", "N");
    EXPECT_EQ(conversion->horizontalDisparityAdjustment, 200);
    EXPECT_EQ(conversion->version, "1.0.0");
    const ImageSetting capture;
    EXPECT_EQ(capture.horizontalDisparityAdjustment, 0);
    EXPECT_TRUE(capture.version.empty());
}

TEST(EngineRecords, ErrorsCarryTheirDomainCodeAndText) {
    const Error cancelled = spatialEngineError(SpatialEngineErrorCode::cancelled);
    EXPECT_EQ(cancelled.domain, "com.LumoSpatialEngine.error");
    EXPECT_EQ(cancelled.code, 988);
    EXPECT_EQ(cancelled.description, "取消转换");
    EXPECT_TRUE(cancelled.isCancelled());
    // Injection refusals carry no user information.
    EXPECT_TRUE(spatialEngineError(SpatialEngineErrorCode::metadataInjectionFailed).description.empty());
}

TEST(VideoFrameBuffer, DequeuesInPresentationOrder) {
    VideoFrameBuffer buffer;
    // Frames arrive as 3/30, 1/30 and 2/30 s, so a plain first-in first-out queue would fail the
    // loop below.
    for (int64_t t : {3, 1, 2}) {
        auto frame = std::make_shared<VideoFrame>();
        frame->presentationTimeStamp = MediaTime::make(t, 30);
        buffer.enqueueFrame(frame);
    }
    auto timeless = std::make_shared<VideoFrame>();  // no time: counts as zero
    buffer.enqueueFrame(timeless);
    // Enqueued last but dequeued first, because zero sorts before 1/30. The comparison is of
    // pointers, so the very same frame must come back.
    EXPECT_EQ(buffer.dequeueFrame(), timeless);
    for (int64_t t : {1, 2, 3})
        EXPECT_EQ(buffer.dequeueFrame()->presentationTimeStamp.value, t);
    // An empty buffer answers with null, which callers have to check before using the frame.
    EXPECT_EQ(buffer.dequeueFrame(), nullptr);
}
