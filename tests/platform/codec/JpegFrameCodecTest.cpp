// Camera frames kept as JPEG come back as the frames that went in: the same
// size and format, every sample close to its original, for 4:2:0 and BGRA
// frames of sizes that are and are not whole blocks; what is not such a
// picture is refused with a reason.

#include "codec/JpegFrameCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using namespace lumo;

// A picture with edges and gradients in every plane, different per frame.
PixelBufferRef paint(PixelFormat format, int width, int height, int seed) {
    PixelBufferRef frame = PixelBuffer::create(format, width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame->row(0, y);
        for (int x = 0; x < width; ++x) {
            // Tiles of 24 pixels do not line up with the 16-pixel blocks of 4:2:0 JPEG, so edges
            // fall inside blocks too. Raising the seed by one swaps the two kinds of tile: the top
            // left one starts at 200 for seed 1 and at 40 for seed 2.
            const bool block = ((x / 24) + (y / 24) + seed) % 2 == 0;
            // One kind of tile rises from 40 to just under 190 across the width, the other falls
            // from 200 to just over 80 down the height, so both fit a byte.
            const uint8_t value = uint8_t(block ? 40 + (x * 150) / width : 200 - (y * 120) / height);
            if (format == PixelFormat::BGRA32) {
                row[4 * x] = value;
                row[4 * x + 1] = uint8_t(255 - value);
                row[4 * x + 2] = uint8_t((value + 80 * seed) % 256);
                row[4 * x + 3] = 255;
            } else {
                // Luma is squeezed into video range: 40 becomes 50 and 200 becomes 187.
                row[x] = uint8_t(16 + value * 219 / 255);
            }
        }
    }
    if (format == PixelFormat::YUV420BiPlanar8)
        for (int y = 0; y < frame->planeHeight(1); ++y) {
            // Plane 1 holds two interleaved chroma bytes per position, hence the steps of two. The
            // waves stay within 128 ± 60, and only the first byte of a pair depends on the seed.
            uint8_t* row = frame->row(1, y);
            for (int x = 0; x < frame->planeWidth(1); ++x) {
                row[2 * x] = uint8_t(128 + 60 * std::sin((x + seed * 7) / 9.0));
                row[2 * x + 1] = uint8_t(128 + 60 * std::cos(y / 7.0));
            }
        }
    return frame;
}

// The mean absolute difference of every sample of every plane.
double meanDifference(const PixelBuffer& a, const PixelBuffer& b) {
    double sum = 0;
    int64_t count = 0;
    for (int plane = 0; plane < a.planeCount(); ++plane) {
        // Three bytes of each BGRA pixel are compared, as JPEG carries no alpha. In 4:2:0 the
        // chroma plane has two samples per position. The second frame is read with the first one's
        // sizes and layout, so both must have the same format and dimensions.
        const int samples = a.format() == PixelFormat::BGRA32 ? a.width() * 3 : a.planeWidth(plane) * (plane ? 2 : 1);
        for (int y = 0; y < a.planeHeight(plane); ++y)
            for (int x = 0; x < samples; ++x) {
                // Maps a running colour index to its byte while stepping over alpha: index 4 gives
                // 4 / 3 * 4 + 4 % 3 = 5, the green of the second pixel.
                const int i = a.format() == PixelFormat::BGRA32 ? x / 3 * 4 + x % 3 : x;
                sum += std::abs(int(a.row(plane, y)[i]) - int(b.row(plane, y)[i]));
                ++count;
            }
    }
    return sum / double(count);
}

struct RoundTripCase {
    const char* name;
    PixelFormat format;
    int width;
    int height;
    double tolerance;  // mean difference a sample; BGRA also loses colour detail to 4:2:0
};

class JpegFrameRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(JpegFrameRoundTrip, ComesBackCloseToTheFrameThatWentIn) {
    const RoundTripCase& c = GetParam();
    const PixelBufferRef frame = paint(c.format, c.width, c.height, 1);
    frame->attachments().pixelAspectRatio = 1.0;
    const auto bytes = JpegFrameCodec::compress(*frame);
    ASSERT_TRUE(bytes.ok()) << bytes.error().description;
    // BGRA takes 4 bytes a pixel and 4:2:0 one and a half, so a 1920x1080 4:2:0 frame is 3,110,400
    // bytes and must shrink below 1,036,800.
    const size_t raw = c.format == PixelFormat::BGRA32 ? size_t(c.width) * c.height * 4
                                                       : size_t(c.width) * c.height * 3 / 2;
    if (c.width >= 256)  // (a tiny picture is mostly its headers)
        EXPECT_LT(bytes.value().size(), raw / 3) << "kept much smaller than the frame";
    const auto back =
        JpegFrameCodec::decompress(bytes.value().data(), bytes.value().size(), c.format, c.width, c.height);
    ASSERT_TRUE(back.ok()) << back.error().description;
    EXPECT_EQ(back.value()->format(), c.format);
    EXPECT_EQ(back.value()->width(), c.width);
    EXPECT_EQ(back.value()->height(), c.height);
    EXPECT_LT(meanDifference(*frame, *back.value()), c.tolerance);
    // Another frame's picture differs by far more: the bytes are this frame's.
    const PixelBufferRef other = paint(c.format, c.width, c.height, 2);
    // Without this, a tolerance wide enough to accept a wrong picture would go unnoticed.
    EXPECT_GT(meanDifference(*other, *back.value()), 10.0);
}

// 1442x1078 and 34x18 are not whole multiples of 16 either way, and 333x201 is odd both ways. The
// 4:2:0 sizes are all even. The names become part of the test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Frames, JpegFrameRoundTrip,
    testing::Values(RoundTripCase{"full_hd_420", PixelFormat::YUV420BiPlanar8, 1920, 1080, 2.5},
                    RoundTripCase{"square_420", PixelFormat::YUV420BiPlanar8, 1080, 1080, 2.5},
                    RoundTripCase{"odd_blocks_420", PixelFormat::YUV420BiPlanar8, 1442, 1078, 2.5},
                    RoundTripCase{"small_420", PixelFormat::YUV420BiPlanar8, 34, 18, 2.5},
                    RoundTripCase{"full_hd_bgra", PixelFormat::BGRA32, 1920, 1080, 5.0},
                    RoundTripCase{"odd_bgra", PixelFormat::BGRA32, 333, 201, 5.0}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(JpegFrameCodec, RefusesWhatIsNotAKeptFrame) {
    const PixelBufferRef tenBit = PixelBuffer::create(PixelFormat::YUV420BiPlanar10, 64, 64);
    const auto refused = JpegFrameCodec::compress(*tenBit);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ErrorKind::Unsupported);

    const PixelBufferRef frame = paint(PixelFormat::YUV420BiPlanar8, 64, 48, 1);
    const auto bytes = JpegFrameCodec::compress(*frame).value();
    // The swapped sides have the same number of pixels, so comparing areas would not catch this;
    // width and height must each match.
    const auto wrongSize = JpegFrameCodec::decompress(bytes.data(), bytes.size(), PixelFormat::YUV420BiPlanar8, 48, 64);
    ASSERT_FALSE(wrongSize.ok());
    EXPECT_EQ(wrongSize.error().kind, ErrorKind::InvalidInput);

    const auto cut = JpegFrameCodec::decompress(bytes.data(), 40, PixelFormat::YUV420BiPlanar8, 64, 48);
    // Decoding the first 40 bytes may fail or give a partial picture, and both are accepted. Only
    // a result close to the original fails the test, and value() is reached only when decoding
    // succeeded.
    EXPECT_FALSE(cut.ok() && meanDifference(*frame, *cut.value()) < 2.5) << "a cut picture is not the frame";
    std::vector<uint8_t> garbage(bytes.size(), 0x5a);
    const auto corrupt =
        JpegFrameCodec::decompress(garbage.data(), garbage.size(), PixelFormat::YUV420BiPlanar8, 64, 48);
    // Bytes that are no JPEG at all are a Codec error, unlike the readable picture of the wrong
    // size above, which is InvalidInput.
    ASSERT_FALSE(corrupt.ok());
    EXPECT_EQ(corrupt.error().kind, ErrorKind::Codec);
}

}  // namespace
