// Joining two eyes into one packed 4:2:0 frame and cutting them out again,
// without leaving YCbCr: every layout puts each eye's samples where it
// belongs, an eye of its half's size comes back byte for byte, a halved eye
// keeps its picture.

#include "stage/FrameCrop.h"
#include "stage/FrameJoin.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumo;

namespace {

// Both sizes can be halved and still be even, 32 and 24, which 4:2:0 needs in the half layouts.
constexpr int kEyeWidth = 64;
constexpr int kEyeHeight = 48;

// An eye whose luma runs across in steps and whose chroma names the eye.
PixelBufferRef paintEye(int chroma) {
    PixelBufferRef eye = PixelBuffer::create(PixelFormat::YUV420BiPlanar8, kEyeWidth, kEyeHeight);
    for (int y = 0; y < kEyeHeight; ++y)
        for (int x = 0; x < kEyeWidth; ++x)
            eye->row(0, y)[x] = uint8_t(16 + (x / 8) * 24);
    for (int y = 0; y < kEyeHeight / 2; ++y)
        for (int x = 0; x < kEyeWidth; x += 2) {
            // The two chroma bytes of a pair add up to 255, so an eye painted with 60 holds 60 and
            // 195. Swapped bytes would therefore be noticed.
            eye->row(1, y)[x] = uint8_t(chroma);
            eye->row(1, y)[x + 1] = uint8_t(255 - chroma);
        }
    eye->attachments().yCbCrMatrix = YCbCrMatrix::BT709;
    return eye;
}

// One byte count serves both planes: a chroma row has half as many samples, but two bytes to each.
// Only picture bytes are compared, as the padding at the end of a row may differ. This holds for
// the 8-bit two-plane format.
bool sameSamples(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format())
        return false;
    for (int plane = 0; plane < 2; ++plane)
        for (int y = 0; y < a.planeHeight(plane); ++y)
            if (std::memcmp(a.row(plane, y), b.row(plane, y), size_t(a.width())) != 0)
                return false;
    return true;
}

struct LayoutCase {
    const char* name;
    bool sideBySide;
    bool half;
};

class FrameJoinLayouts : public testing::TestWithParam<LayoutCase> {};

// Joins two eyes, looks at the packed frame, then cuts both out again and compares them with what
// went in. One body serves all four layouts, with the sizes worked out from the two flags.
TEST_P(FrameJoinLayouts, EachEyeLandsInItsHalfAndComesBackOut) {
    const LayoutCase& c = GetParam();
    // A full layout doubles the packed frame along the joining direction, to 128 x 48 or 64 x 96;
    // a half layout stays at 64 x 48. An eye's part is then 64 x 48 when full, and 32 x 48 or 64 x
    // 24 when halved.
    const int width = c.sideBySide && !c.half ? kEyeWidth * 2 : kEyeWidth;
    const int height = !c.sideBySide && !c.half ? kEyeHeight * 2 : kEyeHeight;
    const int partWidth = c.sideBySide ? width / 2 : width;
    const int partHeight = c.sideBySide ? height : height / 2;
    const PixelBufferRef left = paintEye(60);
    const PixelBufferRef right = paintEye(200);

    FrameJoin join(PixelFormat::YUV420BiPlanar8, width, height, c.sideBySide);
    const PixelBufferRef packed = join.join(*left, *right);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->width(), width);
    EXPECT_EQ(packed->height(), height);
    EXPECT_EQ(packed->attachments().yCbCrMatrix, YCbCrMatrix::BT709);
    // The chroma names the eye in each half, right up to the seam.
    for (int part = 0; part < 2; ++part) {
        // These are luma coordinates; chroma rows are half as many. In the full over-under frame
        // the second part starts at luma row 48, so its chroma rows run from 24 to 47. The columns
        // looked at are even and so hit the first byte of a pair.
        const int x0 = c.sideBySide ? part * partWidth : 0;
        const int y0 = c.sideBySide ? 0 : part * partHeight;
        const int expected = part == 0 ? 60 : 200;
        for (int y : {y0 / 2, (y0 + partHeight) / 2 - 1})
            for (int x : {x0, x0 + partWidth - 2})
                EXPECT_NEAR(packed->row(1, y)[x], expected, 2) << "part " << part << " at " << x << "," << y;
        // The luma steps run across each half as they ran across the eye.
        EXPECT_NEAR(packed->row(0, y0 + 1)[x0 + 1], 16, 2);
        // The second column from the end still lies in the eye's last step when the eye is halved:
        // column 30 of 32 covers the eye's columns 60 and 61. The wider tolerance allows for
        // filtering.
        EXPECT_NEAR(packed->row(0, y0 + 1)[x0 + partWidth - 2], 16 + 7 * 24, 4);
    }

    // The crop's output is a whole eye, 64 x 48. Parts of a full layout already have that size,
    // while parts of a half layout are scaled back up.
    FrameCrop crop(PixelFormat::YUV420BiPlanar8, kEyeWidth, kEyeHeight);
    const PixelBufferRef first = crop.crop(*packed, 0, 0, partWidth, partHeight);
    const PixelBufferRef second =
        crop.crop(*packed, c.sideBySide ? partWidth : 0, c.sideBySide ? 0 : partHeight, partWidth, partHeight);
    ASSERT_TRUE(first && second);
    if (!c.half) {
        EXPECT_TRUE(sameSamples(*first, *left)) << "a full layout is a copy of rows both ways";
        EXPECT_TRUE(sameSamples(*second, *right));
    } else {
        // Scaling loses detail, so the halved eyes are checked at a few points well inside a flat
        // area instead of byte by byte. Column 32 is even and gives the first chroma byte; luma
        // column 4 is the middle of the first step.
        EXPECT_NEAR(first->row(1, kEyeHeight / 4)[kEyeWidth / 2], 60, 2);
        EXPECT_NEAR(second->row(1, kEyeHeight / 4)[kEyeWidth / 2], 200, 2);
        EXPECT_NEAR(first->row(0, kEyeHeight / 2)[4], 16, 4);
    }
}

// The last argument takes the test names from the cases. gtest accepts only letters, digits and
// underscores there, hence names without spaces.
INSTANTIATE_TEST_SUITE_P(EveryPackedLayout, FrameJoinLayouts,
                         testing::Values(LayoutCase{"FullSideBySide", true, false},
                                         LayoutCase{"HalfSideBySide", true, true},
                                         LayoutCase{"FullOverUnder", false, false},
                                         LayoutCase{"HalfOverUnder", false, true}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(FrameJoin, JoinsBgraViewsHalvingEachIntoItsHalf) {
    auto paint = [](uint8_t blue) {
        PixelBufferRef eye = PixelBuffer::create(PixelFormat::BGRA32, kEyeWidth, kEyeHeight);
        for (int y = 0; y < kEyeHeight; ++y)
            for (int x = 0; x < kEyeWidth; ++x) {
                uint8_t* pixel = eye->row(0, y) + size_t(x) * 4;
                pixel[0] = blue;
                // The ramp ends at 63 * 4 = 252 and so fits a byte without wrapping.
                pixel[1] = uint8_t(x * 4);
                pixel[2] = 0;
                pixel[3] = 255;
            }
        return eye;
    };
    FrameJoin join(PixelFormat::BGRA32, kEyeWidth, kEyeHeight, true);
    const PixelBufferRef packed = join.join(*paint(40), *paint(220));
    ASSERT_TRUE(packed);
    // The outer columns and the two at the seam, 31 and 32. A filter that read across the seam
    // would mix 40 with 220 there.
    for (int x : {0, kEyeWidth / 2 - 1, kEyeWidth / 2, kEyeWidth - 1}) {
        const uint8_t* pixel = packed->row(0, kEyeHeight / 2) + size_t(x) * 4;
        EXPECT_NEAR(pixel[0], x < kEyeWidth / 2 ? 40 : 220, 2) << "at " << x;
        EXPECT_EQ(pixel[3], 255);
    }
    // The green ramp runs across each half at twice the slope.
    const uint8_t* middle = packed->row(0, 0) + size_t(kEyeWidth / 4) * 4;
    // Column 16 of the packed frame lies over the eye's columns 32 and 33, whose green is 128 and
    // 132. Without the halving it would be 64.
    EXPECT_NEAR(middle[1], kEyeWidth * 2, 8);
}

// Sizes are judged by canJoin before anything is built; frames that do not suit a join or crop
// already set up make it return null.
TEST(FrameJoin, RefusesWhatItCannotJoinOrCut) {
    EXPECT_FALSE(FrameJoin::canJoin(PixelFormat::Unset, 128, 48, true));
    EXPECT_FALSE(FrameJoin::canJoin(PixelFormat::BGRA32, 129, 48, true)) << "no whole halves";
    // Each half would be 65 wide, and a chroma sample covers two columns, so the seam would cut
    // through one. The next check is the same for rows, with halves of 25.
    EXPECT_FALSE(FrameJoin::canJoin(PixelFormat::YUV420BiPlanar8, 130, 48, true)) << "odd half width";
    EXPECT_FALSE(FrameJoin::canJoin(PixelFormat::YUV420BiPlanar8, 64, 50, false)) << "odd half height";
    FrameJoin join(PixelFormat::YUV420BiPlanar8, 128, 48, true);
    const PixelBufferRef bgra = PixelBuffer::create(PixelFormat::BGRA32, kEyeWidth, kEyeHeight);
    EXPECT_FALSE(join.join(*bgra, *paintEye(60)));

    FrameCrop crop(PixelFormat::YUV420BiPlanar8, kEyeWidth, kEyeHeight);
    const PixelBufferRef eye = paintEye(60);
    // Columns 2 to 65 are asked for and the frame ends at 63. The cut is refused rather than
    // shortened.
    EXPECT_FALSE(crop.crop(*eye, 2, 0, kEyeWidth, kEyeHeight)) << "past the frame's edge";
    EXPECT_FALSE(crop.crop(*eye, 1, 0, 32, 32)) << "between chroma samples";
    EXPECT_FALSE(crop.crop(*bgra, 0, 0, 32, 32));
}

}  // namespace
