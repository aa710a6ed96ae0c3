// Checks the media stack that scripts/setup builds: x265's multiview encoder
// and FFmpeg's MV-HEVC decoder must agree on a real two-view stream, and the
// 10-bit half of the multilib x265 must produce Main10 that FFmpeg decodes.
// These call the libraries directly on purpose: they test the stack, not our
// wrappers around it.

#include <gtest/gtest.h>

#include <x265.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace {

// Both dimensions are even, so the chroma planes come out at exactly 128 by 96. The width must
// also hold the 128 pixels of the frame code that makePicture draws.
constexpr int kWidth = 256;
constexpr int kHeight = 192;
// Frame numbers 0 to 11 need four of the eight bits the frame code has room for. Beyond 256 frames
// the code would repeat.
constexpr int kFrameCount = 12;

// One 4:2:0 picture with planes of `bytesPerSample` (1 or 2) bytes.
struct Picture {
    int bitDepth = 8;
    // Samples are kept in 16 bits at both depths. encode narrows them to bytes for an 8-bit stream
    // and passes them on directly for a 10-bit one.
    std::vector<uint16_t> planes[3];
    int width(int plane) const { return plane == 0 ? kWidth : kWidth / 2; }
    int height(int plane) const { return plane == 0 ? kHeight : kHeight / 2; }
};

// A picture each eye can be told apart by: the left eye has vertical bars,
// the right eye diagonal ones, both shifted by the frame number, and a block
// code of the frame number in the top rows.
Picture makePicture(int eye, int frame, int bitDepth) {
    Picture picture;
    picture.bitDepth = bitDepth;
    // Values are chosen on the 8-bit scale and shifted up: at 10 bits the shift is 2, so 200
    // becomes 800.
    const int shift = bitDepth - 8;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = picture.width(plane);
        const int h = picture.height(plane);
        picture.planes[plane].resize(size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int value = 0;
                if (plane == 0) {
                    // Bars are 16 pixels wide and move 2 pixels per frame. At frame 0, x = 20 and
                    // y = 12, the left eye has phase 20, and 20 / 16 = 1 is odd, so 200. The right
                    // eye has phase 32, and 32 / 16 = 2 is even, so 50.
                    const int phase = eye == 0 ? x + 2 * frame : x + y + 2 * frame;
                    value = ((phase / 16) % 2) ? 200 : 50;
                    // Eight blocks of 16 by 16 pixels show the frame number in binary, lowest bit
                    // leftmost. Frame 5 is 101 in binary, so blocks 0 and 2 are bright. Both eyes
                    // carry the same code, so it tells frames apart but not views.
                    if (y < 16 && x < 16 * 8)
                        value = ((frame >> (x / 16)) & 1) ? 235 : 16;
                } else {
                    // The first chroma plane is flat but differs by 80 between the eyes, so the
                    // views stay distinguishable even where their bars happen to coincide. The
                    // second plane is the same for both.
                    value = plane == 1 ? (eye == 0 ? 90 : 170) : 128;
                }
                picture.planes[plane][size_t(y) * w + x] = uint16_t(value << shift);
            }
        }
    }
    return picture;
}

// Pools the squared error of all three planes into one figure in decibels. The frame must have the
// reference's size and sample width, because neither is checked here and the loops run over the
// reference's dimensions.
double psnr(const Picture& reference, const AVFrame& frame) {
    const int maxValue = (1 << reference.bitDepth) - 1;
    double squaredError = 0;
    size_t count = 0;
    for (int plane = 0; plane < 3; ++plane) {
        for (int y = 0; y < reference.height(plane); ++y) {
            // linesize is in bytes and can be larger than the visible row because FFmpeg pads
            // rows, so a row's start can't be computed from the width. The cast to 16-bit samples
            // therefore comes after this byte offset.
            const uint8_t* row = frame.data[plane] + ptrdiff_t(y) * frame.linesize[plane];
            for (int x = 0; x < reference.width(plane); ++x) {
                const int decoded = reference.bitDepth > 8 ? reinterpret_cast<const uint16_t*>(row)[x] : row[x];
                const int source = reference.planes[plane][size_t(y) * reference.width(plane) + x];
                squaredError += double(decoded - source) * double(decoded - source);
                ++count;
            }
        }
    }
    // An exact match would divide by zero, so it gets a fixed score well above the threshold the
    // tests use.
    if (squaredError == 0)
        return 99.0;
    // The peak squared over the mean squared error. At 8 bits, a mean squared error of 1 gives 10
    // * log10(65025), about 48.1 dB, and 35 dB corresponds to a mean of about 20.6.
    return 10.0 * std::log10(double(maxValue) * maxValue * count / squaredError);
}

// Carries the API table because x265 has a separate one for each bit depth, and an encoder has to
// be closed through the table that opened it. The same goes for the parameters below.
struct X265Deleter {
    const x265_api* api;
    void operator()(x265_encoder* encoder) const { api->encoder_close(encoder); }
};
struct ParamDeleter {
    const x265_api* api;
    void operator()(x265_param* param) const { api->param_free(param); }
};
struct CodecContextDeleter {
    // FFmpeg's free functions take the address of the pointer so that they can null it. Here that
    // clears only the deleter's own copy.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Encodes kFrameCount access units of `views` views at `bitDepth` and returns
// one Annex-B byte string per access unit, plus the sources.
struct EncodedStream {
    std::vector<std::vector<uint8_t>> accessUnits;
    std::vector<std::vector<Picture>> sources;  // [view][frame]
};

// Builds the pictures, feeds them to x265 one time step at a time and gathers the bytes. On a
// setup failure it records the failure and returns a stream without access units, so callers have
// to check the number of units before using the result.
EncodedStream encode(int views, int bitDepth) {
    EncodedStream stream;
    const x265_api* api = x265_api_get(bitDepth);
    if (!api) {
        ADD_FAILURE() << "x265 has no " << bitDepth << "-bit API";
        return stream;
    }
    std::unique_ptr<x265_param, ParamDeleter> param(api->param_alloc(), ParamDeleter{api});
    // The preset overwrites the whole parameter set, so it has to come before the settings below.
    // The zerolatency tuning turns off lookahead and B-frames, which keeps the output in input
    // order.
    api->param_default_preset(param.get(), "ultrafast", "zerolatency");
    if (bitDepth > 8)
        api->param_apply_profile(param.get(), "main10");
    param->sourceWidth = kWidth;
    param->sourceHeight = kHeight;
    param->fpsNum = 30;
    param->fpsDenom = 1;
    param->internalCsp = X265_CSP_I420;
    // Puts the parameter sets into the stream itself. encode never asks for the headers separately
    // and the decoder is given no extradata, so otherwise it could not start.
    param->bRepeatHeaders = 1;
    param->bAnnexB = 1;
    param->logLevel = X265_LOG_WARNING;
    // A constant quantizer keeps rate control from lowering the quality of some frames, which the
    // fixed PSNR limits in the tests rely on.
    param->rc.rateControlMode = X265_RC_CQP;
    param->rc.qp = 18;
    if (views > 1) {
        param->numViews = views;
        param->numLayers = views;
        param->format = 0;
    }
    // Declared after param, so it is destroyed first and the encoder closes before its parameters
    // are freed.
    std::unique_ptr<x265_encoder, X265Deleter> encoder(api->encoder_open(param.get()), X265Deleter{api});
    if (!encoder) {
        ADD_FAILURE() << "x265 refused " << views << " view(s) at " << bitDepth << " bits";
        return stream;
    }

    stream.sources.resize(views);
    x265_picture pictures[2];
    x265_picture output[2];
    for (int view = 0; view < 2; ++view) {
        api->picture_init(param.get(), &pictures[view]);
        api->picture_init(param.get(), &output[view]);
    }

    // Copies the payloads because x265 owns the NAL memory and reuses it on the next call. The
    // NALs of one call are joined into one unit, and a call without output adds none, so empty
    // units never reach the decoder.
    auto collect = [&](x265_nal* nals, uint32_t nalCount) {
        if (nalCount == 0)
            return;
        std::vector<uint8_t> unit;
        for (uint32_t i = 0; i < nalCount; ++i)
            unit.insert(unit.end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);
        stream.accessUnits.push_back(std::move(unit));
    };

    for (int frame = 0; frame < kFrameCount; ++frame) {
        for (int view = 0; view < views; ++view) {
            stream.sources[view].push_back(makePicture(view, frame, bitDepth));
            Picture& source = stream.sources[view].back();
            // x265 reads 8-bit input as bytes and anything deeper as 16-bit words.
            x265_picture& picture = pictures[view];
            picture.bitDepth = bitDepth;
            picture.colorSpace = X265_CSP_I420;
            picture.pts = frame;
            for (int plane = 0; plane < 3; ++plane) {
                if (bitDepth == 8) {
                    // The sources are 16 bits wide, so 8-bit input needs a narrowed copy. It has
                    // to live until encoder_encode returns, which copies the picture, and is
                    // released right after that call.
                    auto* bytes = new uint8_t[source.planes[plane].size()];
                    for (size_t i = 0; i < source.planes[plane].size(); ++i)
                        bytes[i] = uint8_t(source.planes[plane][i]);
                    picture.planes[plane] = bytes;
                    picture.stride[plane] = source.width(plane);
                } else {
                    picture.planes[plane] = source.planes[plane].data();
                    // The stride counts bytes, not samples: 512 for a 10-bit luma row of 256
                    // samples.
                    picture.stride[plane] = source.width(plane) * 2;
                }
            }
        }
        x265_nal* nals = nullptr;
        uint32_t nalCount = 0;
        const int result = api->encoder_encode(encoder.get(), &nals, &nalCount, pictures, output);
        // Only the 8-bit path allocated these planes. At 10 bits they point into the vectors in
        // stream.sources, which must not be deleted.
        for (int view = 0; view < views && bitDepth == 8; ++view)
            for (int plane = 0; plane < 3; ++plane)
                delete[] static_cast<uint8_t*>(pictures[view].planes[plane]);
        EXPECT_GE(result, 0);
        collect(nals, nalCount);
    }
    // Passing no picture flushes the encoder. Frames it still holds come out here, and a result of
    // 0 means that nothing is left.
    for (;;) {
        x265_nal* nals = nullptr;
        uint32_t nalCount = 0;
        const int result = api->encoder_encode(encoder.get(), &nals, &nalCount, nullptr, output);
        if (result <= 0)
            break;
        collect(nals, nalCount);
    }
    return stream;
}

struct DecodedView {
    std::vector<std::unique_ptr<AVFrame, FrameDeleter>> frames;
};

// Decodes the access units with FFmpeg's HEVC decoder asking for every view,
// and sorts the frames by the view id FFmpeg attaches to them.
std::map<int, DecodedView> decodeAllViews(const EncodedStream& stream) {
    // A map, so that the views come out in ascending order of their ids. The two-view test pairs
    // them with the sources by that order.
    std::map<int, DecodedView> views;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    if (!codec) {
        ADD_FAILURE() << "FFmpeg has no HEVC decoder";
        return views;
    }
    std::unique_ptr<AVCodecContext, CodecContextDeleter> context(avcodec_alloc_context3(codec));
    // A single -1 asks for all views. By default the decoder outputs just the base view, so the
    // option has to be set before avcodec_open2. It belongs to the HEVC decoder's private options,
    // hence the search through child objects.
    const int allViews[] = {-1};
    EXPECT_GE(av_opt_set_array(context.get(), "view_ids", AV_OPT_SEARCH_CHILDREN, 0, 1, AV_OPT_TYPE_INT, allViews), 0);
    EXPECT_EQ(avcodec_open2(context.get(), codec, nullptr), 0);

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    // Takes frames until the decoder wants more input or has finished. Moving the reference leaves
    // frame empty for the next round and gives the stored copy the buffers.
    auto drain = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            // Frames without view side data count as view 0, so a single-view stream ends up under
            // one key.
            int viewId = 0;
            if (const AVFrameSideData* side = av_frame_get_side_data(frame.get(), AV_FRAME_DATA_VIEW_ID))
                viewId = *reinterpret_cast<const int*>(side->data);
            std::unique_ptr<AVFrame, FrameDeleter> copy(av_frame_alloc());
            av_frame_move_ref(copy.get(), frame.get());
            views[viewId].frames.push_back(std::move(copy));
        }
    };
    for (const auto& unit : stream.accessUnits) {
        av_packet_unref(packet.get());
        // av_new_packet also allocates the zeroed padding behind the data that FFmpeg's bitstream
        // readers may read into, which the vector itself does not have.
        EXPECT_EQ(av_new_packet(packet.get(), int(unit.size())), 0);
        std::copy(unit.begin(), unit.end(), packet->data);
        EXPECT_EQ(avcodec_send_packet(context.get(), packet.get()), 0);
        // Emptying the decoder after a packet keeps the next send from being rejected because its
        // output is still waiting.
        drain();
    }
    // A null packet marks the end of the stream and releases the frames that the decoder held back
    // for reordering.
    avcodec_send_packet(context.get(), nullptr);
    drain();
    return views;
}

TEST(MediaStack, TwoViewEightBitStreamDecodesBothViews) {
    const EncodedStream stream = encode(2, 8);
    ASSERT_EQ(stream.accessUnits.size(), size_t(kFrameCount));

    const auto views = decodeAllViews(stream);
    ASSERT_EQ(views.size(), 2u) << "the decoder should return two views";
    // Sources are matched by the views' position in the map and not by id: the lowest id is taken
    // as source view 0, the left eye.
    int index = 0;
    for (const auto& [viewId, view] : views) {
        SCOPED_TRACE("view id " + std::to_string(viewId));
        ASSERT_EQ(view.frames.size(), size_t(kFrameCount));
        for (int frame = 0; frame < kFrameCount; ++frame) {
            const AVFrame& decoded = *view.frames[frame];
            EXPECT_EQ(decoded.width, kWidth);
            EXPECT_EQ(decoded.height, kHeight);
            EXPECT_EQ(decoded.format, AV_PIX_FMT_YUV420P);
            const double own = psnr(stream.sources[index][frame], decoded);
            // Comparing with the opposite eye catches swapped or duplicated views. The first
            // chroma planes alone differ by 80, an error of 6400 over a sixth of the samples. That
            // averages about 1067, or some 17.9 dB, already under the limit of 20.
            const double other = psnr(stream.sources[1 - index][frame], decoded);
            EXPECT_GT(own, 35.0) << "frame " << frame;
            EXPECT_LT(other, 20.0) << "frame " << frame << " looks like the other eye";
        }
        ++index;
    }
}

TEST(MediaStack, TenBitSingleViewDecodesAsMain10) {
    const EncodedStream stream = encode(1, 10);
    ASSERT_EQ(stream.accessUnits.size(), size_t(kFrameCount));

    const auto views = decodeAllViews(stream);
    ASSERT_EQ(views.size(), 1u);
    // Takes whichever id the only view has, since it does not matter here.
    const auto& frames = views.begin()->second.frames;
    ASSERT_EQ(frames.size(), size_t(kFrameCount));
    for (int frame = 0; frame < kFrameCount; ++frame) {
        EXPECT_EQ(frames[frame]->format, AV_PIX_FMT_YUV420P10LE);
        // psnr uses 1023 as the peak for 10-bit sources, so 35 dB stands for the same relative
        // error as in the 8-bit test.
        EXPECT_GT(psnr(stream.sources[0][frame], *frames[frame]), 35.0) << "frame " << frame;
    }
}

// Pins a limit of the encoder: opening it for two views at 10 bits must yield null. The test fails
// as soon as an x265 accepts this combination.
TEST(MediaStack, MultiviewEncoderRefusesTenBit) {
    const x265_api* api = x265_api_get(10);
    ASSERT_NE(api, nullptr);
    std::unique_ptr<x265_param, ParamDeleter> param(api->param_alloc(), ParamDeleter{api});
    api->param_default_preset(param.get(), "ultrafast", nullptr);
    param->sourceWidth = kWidth;
    param->sourceHeight = kHeight;
    param->fpsNum = 30;
    param->fpsDenom = 1;
    param->numViews = 2;
    param->numLayers = 2;
    // The refusal is expected, so x265's own error message is kept out of the test output.
    param->logLevel = X265_LOG_NONE;
    std::unique_ptr<x265_encoder, X265Deleter> encoder(api->encoder_open(param.get()), X265Deleter{api});
    EXPECT_EQ(encoder, nullptr) << "x265 4.1 encodes two views in 8-bit only";
}

}  // namespace
