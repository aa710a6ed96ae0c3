// Encodes through our compression session and decodes with FFmpeg: both
// layers come back, and the eye the session was told each view shows is the
// eye the decoder reports.

#include "codec/CompressionSession.h"
#include "codec/HevcStereoSei.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/stereo3d.h>
}

#include <condition_variable>
#include <map>
#include <mutex>

namespace {

using namespace lumo;

constexpr int kWidth = 192;
constexpr int kHeight = 128;

// A BGRA frame that is one flat grey level, so each view is told apart by its luma.
PixelBufferRef flatFrame(uint8_t level) {
    PixelBufferRef buffer = PixelBuffer::create(PixelFormat::BGRA32, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        // The row pointer is fetched anew for each line, so padding at the end of a row does no
        // harm. Only blue, green and red are set; the fourth byte is left as create made it.
        uint8_t* p = buffer->row(0, y);
        for (int x = 0; x < kWidth; ++x, p += 4)
            p[0] = p[1] = p[2] = level;
    }
    return buffer;
}

// Filled by the session's output callback, which may run on another thread, hence the mutex.
// Failures are counted rather than asserted in the callback, and encodePairs checks the count at
// the end.
struct Collected {
    std::mutex mutex;
    std::vector<SampleBufferRef> samples;
    int failures = 0;
};

// Sets up a two-layer session in which layer 0 carries view 0 and layer 1 view 1. The argument
// names the left eye's view id first, then the right's. The properties go in before
// prepareToEncodeFrames, and the session comes back ready for frames.
std::unique_ptr<CompressionSession> makeStereoSession(std::vector<int64_t> leftAndRight) {
    auto created = CompressionSession::create(kWidth, kHeight, PixelFormat::BGRA32);
    EXPECT_TRUE(created.ok());
    auto session = std::move(created.value());
    EXPECT_TRUE(session->setProperty(CompressionProperty::MVHEVCVideoLayerIDs, std::vector<int64_t>{0, 1}).ok());
    EXPECT_TRUE(session->setProperty(CompressionProperty::MVHEVCViewIDs, std::vector<int64_t>{0, 1}).ok());
    EXPECT_TRUE(session->setProperty(CompressionProperty::MVHEVCLeftAndRightViewIDs, leftAndRight).ok());
    EXPECT_TRUE(session->setProperty(CompressionProperty::ExpectedFrameRate, int64_t(30)).ok());
    EXPECT_TRUE(session->setProperty(CompressionProperty::RealTime, true).ok());
    EXPECT_TRUE(session->prepareToEncodeFrames().ok());
    return session;
}

// Average luma of each decoded view, keyed by the eye FFmpeg reports for it.
std::map<int, std::vector<double>> decodeByEye(const std::vector<uint8_t>& parameterSets,
                                               const std::vector<SampleBufferRef>& samples) {
    std::map<int, std::vector<double>> byEye;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    const int allViews[] = {-1};
    // FFmpeg's HEVC decoder puts out only the base view unless view_ids asks for more; -1 asks for
    // all of them. The option belongs to the decoder's private context, so the search has to
    // include children, and it is set before the codec is opened.
    av_opt_set_array(context, "view_ids", AV_OPT_SEARCH_CHILDREN, 0, 1, AV_OPT_TYPE_INT, allViews);
    EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            // Frames without stereo side data are filed under -1, so they cannot pass for a left
            // or right view.
            int eye = -1;
            if (const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_STEREO3D))
                eye = int(reinterpret_cast<const AVStereo3D*>(side->data)->view);
            double sum = 0;
            // linesize may be wider than the picture, so rows are stepped by it while only kWidth
            // samples of each are summed. The sum reads one byte a sample, which holds for 8-bit
            // output.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    sum += frame->data[0][y * frame->linesize[0] + x];
            byEye[eye].push_back(sum / (kWidth * kHeight));
            av_frame_unref(frame);
        }
    };
    bool first = true;
    for (const SampleBufferRef& sample : samples) {
        // This is a copy, so putting the parameter sets in front does not alter the caller's
        // sample. The decoder was opened without extradata and must find them in the stream before
        // the first picture.
        std::vector<uint8_t> bytes = sample->encodedData()->bytes;
        if (first)
            bytes.insert(bytes.begin(), parameterSets.begin(), parameterSets.end());
        first = false;
        av_new_packet(packet, int(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        EXPECT_EQ(avcodec_send_packet(context, packet), 0);
        av_packet_unref(packet);
        // Taking the frames out after each packet keeps the decoder from refusing the next one
        // because its output is still waiting.
        drain();
    }
    // A null packet starts the flush; without it, frames the decoder still holds back would be
    // missing from the counts.
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return byEye;
}

std::vector<SampleBufferRef> encodePairs(CompressionSession& session, int count, bool forceKeyFrames) {
    Collected collected;
    for (int i = 0; i < count; ++i) {
        // Both images are tagged Unset, so the eye the decoder reports has to come from the
        // session's view id properties and not from the tags.
        TaggedBufferGroup group{{0, StereoView::Unset, flatFrame(60)}, {1, StereoView::Unset, flatFrame(190)}};
        const Status status = session.encodeMultiImageFrame(
            group, MediaTime::make(i, 30), MediaTime::make(1, 30), EncodeFrameOptions{forceKeyFrames},
            [&](int result, SampleBufferRef sample) {
                std::lock_guard lock(collected.mutex);
                if (result != 0 || !sample)
                    ++collected.failures;
                else
                    collected.samples.push_back(sample);
            });
        EXPECT_TRUE(status.ok()) << status.error().description;
    }
    // The callbacks hold a reference to the local collected, and the lines below read it without
    // the lock. Both rely on every callback having run by the time completeFrames returns.
    EXPECT_TRUE(session.completeFrames().ok());
    EXPECT_EQ(collected.failures, 0);
    return collected.samples;
}

TEST(CompressionSession, ViewEyesFollowTheLeftAndRightViewIds) {
    struct Case {
        std::vector<int64_t> leftAndRight;
        double leftLuma;  // layer 0 is dark (60), layer 1 bright (190)
    };
    // Layer 0 carries view 0: [1, 0] makes view 1 (the bright one) the left eye.
    const Case cases[] = {{{1, 0}, 190}, {{0, 1}, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE("left view id " + std::to_string(c.leftAndRight[0]));
        auto session = makeStereoSession(c.leftAndRight);
        const auto samples = encodePairs(*session, 6, false);
        // Six pairs give six samples, not twelve: both layers of a pair travel in one sample. The
        // times must also come out in the order they went in, sample i at i/30 s.
        ASSERT_EQ(samples.size(), 6u);
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_TRUE(sameTime(samples[i]->presentationTimeStamp(), MediaTime::make(int64_t(i), 30)));

        const auto byEye = decodeByEye(session->parameterSets(), samples);
        // These assertions guard the at() calls below, which would throw for an eye that is
        // missing.
        ASSERT_EQ(byEye.count(AV_STEREO3D_VIEW_LEFT), 1u) << "the decoder should know the left view";
        ASSERT_EQ(byEye.count(AV_STEREO3D_VIEW_RIGHT), 1u);
        ASSERT_EQ(byEye.at(AV_STEREO3D_VIEW_LEFT).size(), 6u);
        // Grey level v comes out as video-range luma 16 + v * 219 / 255.
        auto videoLuma = [](double grey) { return 16 + grey * 219 / 255; };
        // Grey 190 becomes about 179.2 and grey 60 about 67.5, so a tolerance of 3 leaves no room
        // to mistake one view for the other.
        for (double luma : byEye.at(AV_STEREO3D_VIEW_LEFT))
            EXPECT_NEAR(luma, videoLuma(c.leftLuma), 3.0);
        // The two greys add up to 250, so subtracting the left one gives the right: 250 - 190 =
        // 60.
        for (double luma : byEye.at(AV_STEREO3D_VIEW_RIGHT))
            EXPECT_NEAR(luma, videoLuma(250 - c.leftLuma), 3.0);
    }
}

TEST(CompressionSession, ForcedKeyFramesAreAllIntra) {
    auto session = makeStereoSession({1, 0});
    const auto samples = encodePairs(*session, 5, true);
    ASSERT_EQ(samples.size(), 5u);
    // This looks at the flag on each sample; the pictures are not decoded here.
    for (const auto& sample : samples)
        EXPECT_TRUE(sample->encodedData()->isKeyFrame);
}

TEST(CompressionSession, RefusesBadPropertiesAndFrames) {
    auto created = CompressionSession::create(kWidth, kHeight, PixelFormat::BGRA32);
    ASSERT_TRUE(created.ok());
    CompressionSession& session = *created.value();
    // The refused values are, in turn, three layer ids, one view for both eyes, a bool for HeroEye
    // and an H.264 profile.
    EXPECT_FALSE(session.setProperty(CompressionProperty::MVHEVCVideoLayerIDs, std::vector<int64_t>{0, 1, 2}).ok());
    EXPECT_FALSE(session.setProperty(CompressionProperty::MVHEVCLeftAndRightViewIDs, std::vector<int64_t>{1, 1}).ok());
    EXPECT_FALSE(session.setProperty(CompressionProperty::HeroEye, true).ok());
    EXPECT_FALSE(session.setProperty(CompressionProperty::ProfileLevel, std::string("H264_High")).ok());
    // Not prepared: nothing is encoded.
    EXPECT_FALSE(session.encodeFrame(flatFrame(10), MediaTime::zero(), MediaTime::make(1, 30), {}, nullptr).ok());
    EXPECT_FALSE(CompressionSession::create(101, 64, PixelFormat::BGRA32).ok());

    // This session is prepared, so the refusals below are due to the groups themselves.
    auto stereo = makeStereoSession({1, 0});
    TaggedBufferGroup oneView{{0, StereoView::Unset, flatFrame(10)}};
    EXPECT_FALSE(stereo->encodeMultiImageFrame(oneView, MediaTime::zero(), MediaTime::make(1, 30), {}, nullptr).ok());
    // Two images are not enough: they must be for different layers, and here both name layer 0.
    TaggedBufferGroup sameLayerTwice{{0, StereoView::Unset, flatFrame(10)}, {0, StereoView::Unset, flatFrame(20)}};
    EXPECT_FALSE(
        stereo->encodeMultiImageFrame(sameLayerTwice, MediaTime::zero(), MediaTime::make(1, 30), {}, nullptr).ok());
}

}  // namespace
