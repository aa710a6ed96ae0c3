/*
 * Checks the drawing stage on small made-up frames whose pixels say where they came from: blue
 * holds the column, green the row and red a tag for the frame, so a result can be traced back to
 * its source by reading it. The drawing tests make a stage of their own, size its two work buffers
 * with refreshBuffer, run an operation and read the result from the buffer it returns. Zoom, turn
 * and CPU join give null while their buffer is missing. Calibration, pools and the HDR join are
 * static and work without a stage. The last test checks that an operation waits its turn on the
 * stage's queue.
 */
#include "stage/MetalHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <numbers>
#include <optional>
#include <string>
#include <thread>

using namespace lumo;

namespace {

// Channels are int so that coordinates can be put in without a cast and gtest prints them as
// numbers instead of characters.
struct Bgra {
    int b = 0;
    int g = 0;
    int r = 0;
    int a = 0;
};

// For BGRA frames only, and without a bounds check: the coordinates must lie inside the buffer.
Bgra pixelAt(const PixelBuffer& buffer, int x, int y) {
    const uint8_t* p = buffer.row(0, y) + size_t(x) * 4;
    return Bgra{p[0], p[1], p[2], p[3]};
}

// Values are cut to a byte, so a coordinate of 256 would be stored as 0. That is why the frames
// here stay within 256 pixels each way.
void setPixel(PixelBuffer& buffer, int x, int y, Bgra colour) {
    uint8_t* p = buffer.row(0, y) + size_t(x) * 4;
    p[0] = uint8_t(colour.b);
    p[1] = uint8_t(colour.g);
    p[2] = uint8_t(colour.r);
    p[3] = uint8_t(colour.a);
}

// A BGRA frame whose blue is its x and green its y (so up to 256 x 256),
// red a tag telling frames apart. Row padding is filled with 0xEE so a
// copy that carries padding into the picture shows.
PixelBufferRef coordinateFrame(int width, int height, int tag) {
    PixelBufferRef frame = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    for (int y = 0; y < height; ++y) {
        // The whole row is filled first, padding included, and the picture is written over it. The
        // other way round would wipe the picture.
        std::memset(frame->row(0, y), 0xEE, frame->bytesPerRow(0));
        for (int x = 0; x < width; ++x)
            setPixel(*frame, x, y, Bgra{x, y, tag, 255});
    }
    return frame;
}

// Returns what the work writes to stderr. gtest allows a single stderr capture at a time, so calls
// to this must not be nested.
std::string capturedLog(const std::function<void()>& work) {
    testing::internal::CaptureStderr();
    work();
    return testing::internal::GetCapturedStderr();
}

SampleBufferRef sampleWith(PixelBufferRef image) {
    return SampleBuffer::makeWithImage(std::move(image), SampleTiming{});
}

}  // namespace

// --- Creation and pipelines ------------------------------------------------

TEST(MetalHandle, SharedInstanceIsOneStageWithOneQueueAndEveryPipeline) {
    // Both the stage and its queue are compared across two calls: callers can only take turns on
    // the shared stage if they are given the same queue.
    MetalHandle& stage = MetalHandle::sharedInstance();
    EXPECT_EQ(&stage, &MetalHandle::sharedInstance());
    ASSERT_NE(stage.commandQueue(), nullptr);
    EXPECT_EQ(stage.commandQueue(), MetalHandle::sharedInstance().commandQueue());
    EXPECT_NE(stage.renderPipelineState(), nullptr);
    EXPECT_NE(stage.splitPipelineState(), nullptr);
    EXPECT_NE(stage.mergePipelineState(), nullptr);
    EXPECT_NE(stage.scaleRotateCropPipelineState(), nullptr);
}

TEST(MetalHandle, VertexBufferHoldsTheQuadOfTheLastSplitOrMergeInitialiser) {
    MetalHandle stage;
    // Creation initialises split, then merge: the merge quad is in place.
    const std::vector<float> mergeQuad = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0,
                                          -1, 1,  0, 0, 1, -1, 1, 1, 1,  1, 1, 0};
    EXPECT_EQ(stage.vertexBuffer(), mergeQuad);
    stage.initializeSplitRenderPipelineState();
    // Sixteen floats make four vertices of x, y, u and v, where the merge quad has six vertices
    // for two triangles. All four corners carry the same u, v of 0, 1 here, and the merge below
    // must still come out right with this quad stored.
    const std::vector<float> splitQuad = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    EXPECT_EQ(stage.vertexBuffer(), splitQuad);

    // The split and merge kernels draw the same whichever quad is stored.
    stage.refreshBuffer(32, 16, 32, 16);
    const PixelBufferRef a = coordinateFrame(16, 16, 200);
    const PixelBufferRef b = coordinateFrame(16, 16, 50);
    ASSERT_NE(stage.mergePixelBuffer(a, b, MergeParameters{true, false}), nullptr);
    // The target is 32 wide, so column 5 lies in the first view's half and column 20 in the
    // second's.
    EXPECT_EQ(pixelAt(*stage.handleBuffer(), 5, 5).r, 200);
    EXPECT_EQ(pixelAt(*stage.handleBuffer(), 20, 5).r, 50);
}

TEST(MetalHandle, UnknownOrMisplacedKernelNamesLeaveNoPipelineAndLog) {
    struct Case {
        const char* vertex;
        const char* fragment;
    };
    // Two cases have a name that does not exist. In the third both names exist, but each stands in
    // the other's place, so a lookup by name alone would not be enough to refuse it.
    for (const Case& c : {Case{"noSuchShader", "fragmentShader"}, Case{"vertexShader", "noSuchShader"},
                          Case{"fragmentShader", "vertexShader"}}) {
        SCOPED_TRACE(std::string(c.vertex) + " + " + c.fragment);
        MetalHandle::RenderPipelineRef pipeline;
        const std::string log = capturedLog([&] { pipeline = MetalHandle::makeRenderPipeline(c.vertex, c.fragment); });
        EXPECT_EQ(pipeline, nullptr);
        EXPECT_NE(log.find("Failed creating a render state pipeline: "), std::string::npos) << log;
    }
    // The same goes for compute pipelines: vertexShader is a known name but not a compute kernel,
    // and the log line is the one used for render pipelines.
    MetalHandle::ComputePipelineRef compute;
    const std::string log = capturedLog([&] { compute = MetalHandle::makeComputePipeline("vertexShader"); });
    EXPECT_EQ(compute, nullptr);
    EXPECT_NE(log.find("Failed creating a render state pipeline: "), std::string::npos) << log;
    // A vertex and a fragment function need not belong to the same pass, so this mixed pair still
    // makes a pipeline.
    EXPECT_NE(MetalHandle::makeRenderPipeline("vertexMergeShader", "fragmentSplitShader"), nullptr);
}

TEST(MetalHandle, TexturesArePlaneViewsOfMatchingTexelSize) {
    const PixelBufferRef bgra = PixelBuffer::create(PixelFormat::BGRA32, 10, 6);
    // Two bytes to a sample, with chroma at half the size: the 10 x 6 frame has a 5 x 3 chroma
    // plane of two-channel texels.
    const PixelBufferRef yuv10 = PixelBuffer::create(PixelFormat::YUV420BiPlanar10, 10, 6);
    const auto texture = MetalHandle::textureFromPixelBuffer(bgra);
    ASSERT_TRUE(texture.has_value());
    EXPECT_EQ(texture->width, 10);
    EXPECT_EQ(texture->height, 6);
    // The same address means the texture is a view of the frame's memory and not a copy. It is
    // therefore good only as long as the frame lives.
    EXPECT_EQ(texture->bytes, bgra->data(0));

    const auto chroma = MetalHandle::textureWithPixelBuffer(yuv10, 1, MetalHandle::TextureFormat::RG16Unorm);
    ASSERT_TRUE(chroma.has_value());
    EXPECT_EQ(chroma->width, 5);
    EXPECT_EQ(chroma->height, 3);
    EXPECT_EQ(chroma->bytes, yuv10->data(1));
    // Refused in turn: a one-byte texel on two-byte samples, a third plane that a two-plane frame
    // does not have, and no frame at all.
    EXPECT_FALSE(MetalHandle::textureWithPixelBuffer(yuv10, 0, MetalHandle::TextureFormat::R8Unorm).has_value());
    EXPECT_FALSE(MetalHandle::textureWithPixelBuffer(yuv10, 2, MetalHandle::TextureFormat::R16Unorm).has_value());
    EXPECT_FALSE(MetalHandle::textureWithPixelBuffer(nullptr, 0, MetalHandle::TextureFormat::R16Unorm).has_value());

    std::optional<MetalHandle::Texture> refused;
    // textureFromPixelBuffer is for one-plane BGRA frames. A two-plane frame is refused with a log
    // line as well as an empty result.
    const std::string log = capturedLog([&] { refused = MetalHandle::textureFromPixelBuffer(yuv10); });
    EXPECT_FALSE(refused.has_value());
    EXPECT_NE(log.find("Error creating Metal texture"), std::string::npos);
}

// --- Zoom and crop -----------------------------------------------------------

TEST(MetalHandle, ZoomByOneOverTheWholeFrameCopiesEveryPixel) {
    // Large enough that the rows are drawn in several ranges.
    MetalHandle stage;
    // The largest size whose coordinates still fit a byte, so all 65536 pixels can be told apart
    // and compared.
    const PixelBufferRef source = coordinateFrame(256, 256, 77);
    stage.refreshBuffer(256, 256);
    const PixelBufferRef result = stage.resizeAndCropPixelBuffer(source, 1.0, Rect{0, 0, 256, 256});
    ASSERT_EQ(result, stage.handleBuffer());
    // Wrong pixels are counted instead of checked one by one, so a fault gives one failure with a
    // number rather than thousands of messages.
    int mismatches = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const Bgra p = pixelAt(*result, x, y);
            mismatches += p.b != x || p.g != y || p.r != 77 || p.a != 255;
        }
    EXPECT_EQ(mismatches, 0);
}

// The expected source positions go by pixel centres. With f = 2 the first target pixel's centre is
// at 0.5, which is 0.25 on the source, and less half a texel that is -0.25; the last is 191.5 / 2
// - 0.5 = 95.25.
TEST(MetalHandle, ZoomAndCropSamplesTheRegionOfTheEnlargedFrame) {
    // The frame's blue is its x and green its y, so each output pixel tells
    // which source point it came from.
    struct Case {
        const char* name;
        double factor;
        Rect crop;
        bool other;  // into handleBuffer1
        int targetWidth;
        int targetHeight;
        // Source texel coordinates the target's first and last pixel centres read.
        double firstX, lastX, firstY, lastY;
    };
    // f = 1.5 with the centred crop reads 1/6 .. 5/6 of the frame: source
    // x from 32 to 160 over 192 target pixels, y from 18 to 90.
    const Case cases[] = {
        {"f=1 whole frame", 1.0, Rect{0, 0, 192, 108}, false, 192, 108, 0, 191, 0, 107},
        {"f=1.5 centre two thirds", 1.5, Rect{48, 27, 192, 108}, false, 192, 108, 32 + 1.0 / 3 - 0.5,
         160 - 1.0 / 3 - 0.5, 18 + 1.0 / 3 - 0.5, 90 - 1.0 / 3 - 0.5},
        {"f=1 into a half-size second buffer", 1.0, Rect{0, 0, 192, 108}, true, 96, 54, 0.5, 190.5, 0.5, 106.5},
        {"f=2 top-left quarter", 2.0, Rect{0, 0, 192, 108}, false, 192, 108, -0.25, 95.25, -0.25, 53.25},
    };
    const PixelBufferRef source = coordinateFrame(192, 108, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetalHandle stage;
        // The first two sizes are for handleBuffer, the last two for handleBuffer1. When the
        // second is the target, the first is made 8 x 8, so a picture drawn into the wrong buffer
        // is caught by its width.
        stage.refreshBuffer(c.other ? 8 : c.targetWidth, c.other ? 8 : c.targetHeight, c.targetWidth,
                            c.targetHeight);
        const PixelBufferRef result = c.other ? stage.resizeAndCropOtherPixelBuffer(source, c.factor, c.crop)
                                              : stage.resizeAndCropPixelBuffer(source, c.factor, c.crop);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result, c.other ? stage.handleBuffer1() : stage.handleBuffer());
        ASSERT_EQ(result->width(), c.targetWidth);
        for (int x : {0, c.targetWidth / 3, c.targetWidth - 1})
            for (int y : {0, c.targetHeight / 2, c.targetHeight - 1}) {
                // Target pixels are evenly spaced on the source, so the ones in between follow
                // from the first and the last. With f = 2, pixel 64 reads -0.25 + 95.5 * 64 / 191
                // = 31.75.
                const double expectedX =
                    c.firstX + (c.lastX - c.firstX) * x / (c.targetWidth - 1);
                const double expectedY =
                    c.firstY + (c.lastY - c.firstY) * y / (c.targetHeight - 1);
                const Bgra p = pixelAt(*result, x, y);
                // Clamp to edge keeps reads before the first texel on it.
                EXPECT_NEAR(p.b, std::max(expectedX, 0.0), 1.0) << "x " << x << " y " << y;
                // The blend of two neighbouring texels is rounded to a byte, hence the tolerance
                // of one. Red is the same all over the source, so no blend may change it.
                EXPECT_NEAR(p.g, std::max(expectedY, 0.0), 1.0) << "x " << x << " y " << y;
                EXPECT_EQ(p.r, 9);
            }
    }
}

TEST(MetalHandle, ZoomOfACameraFrameIsTheApertureOfTheSameRegion) {
    // A 640 x 480 frame zoomed by 1.5: the enlarged frame is 960 x 720, so
    // the centred crop starts at (160, 120).
    struct Case {
        const char* name;
        PixelFormat format;
        Rect crop;
        double expectedOffset;
    };
    const Case cases[] = {
        {"8-bit centred crop", PixelFormat::YUV420BiPlanar8, Rect{160, 120, 640, 480}, 0},
        // 30 rows lower on the enlarged frame are 20 rows of the source.
        {"8-bit crop lower down", PixelFormat::YUV420BiPlanar8, Rect{160, 150, 640, 480}, 20},
        {"BGRA centred crop", PixelFormat::BGRA32, Rect{160, 120, 640, 480}, 0},
        // The 10-bit calibration gives the offset from the centre itself.
        {"10-bit offset as given", PixelFormat::YUV420BiPlanar10, Rect{160, 7, 640, 480}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelBufferRef frame = PixelBuffer::create(c.format, 640, 480);
        // The aperture is the crop taken back to source size: 640 / 1.5 by 480 / 1.5. Its offset
        // is measured from the centred position, so a crop at y = 150 gives (150 - 120) / 1.5 = 20
        // rows.
        const auto aperture = MetalHandle::zoomCleanAperture(*frame, 1.5, c.crop);
        ASSERT_TRUE(aperture);
        EXPECT_NEAR(aperture->width, 640 / 1.5, 1e-9);
        EXPECT_NEAR(aperture->height, 320, 1e-9);
        // All the crops start at x = 160, the centred position (960 - 640) / 2, and so none is
        // shifted sideways.
        EXPECT_EQ(aperture->horizontalOffset, 0);
        EXPECT_NEAR(aperture->verticalOffset, c.expectedOffset, 1e-9);
    }
    const PixelBufferRef frame = PixelBuffer::create(PixelFormat::YUV420BiPlanar8, 640, 480);
    // The region's size is the frame's divided by the factor, which has no usable value for zero
    // or NaN. An empty result stands for both.
    EXPECT_FALSE(MetalHandle::zoomCleanAperture(*frame, 0, Rect{0, 0, 640, 480}));
    EXPECT_FALSE(MetalHandle::zoomCleanAperture(*frame, std::nan(""), Rect{0, 0, 640, 480}));
}

TEST(MetalHandle, ZoomRefusesWhatItCannotDraw) {
    MetalHandle stage;
    const PixelBufferRef source = coordinateFrame(16, 16, 1);
    EXPECT_EQ(stage.resizeAndCropPixelBuffer(source, 1.0, Rect{0, 0, 16, 16}), nullptr);  // no work buffer yet
    stage.refreshBuffer(16, 16);
    EXPECT_EQ(stage.resizeAndCropPixelBuffer(nullptr, 1.0, Rect{0, 0, 16, 16}), nullptr);
    EXPECT_EQ(stage.resizeAndCropPixelBuffer(source, 0.0, Rect{0, 0, 16, 16}), nullptr);
    // 16 pixels at a hundredth are 0.16 of a pixel, which leaves no enlarged frame to crop from.
    EXPECT_EQ(stage.resizeAndCropPixelBuffer(source, 0.01, Rect{0, 0, 16, 16}), nullptr);  // enlarged to nothing
    EXPECT_EQ(stage.resizeAndCropPixelBuffer(source, std::nan(""), Rect{0, 0, 16, 16}), nullptr);
    // Zooming the work buffer into itself reads the frame as it was.
    const PixelBufferRef first = stage.resizeAndCropPixelBuffer(source, 1.0, Rect{0, 0, 16, 16});
    ASSERT_NE(first, nullptr);
    // The source here is the stage's own handleBuffer. Enlarged to 32 x 32 and cropped at (16,
    // 16), its first pixel reads 16.5 / 2 - 0.5 = 7.75 and its last 31.5 / 2 - 0.5 = 15.25.
    const PixelBufferRef again = stage.resizeAndCropPixelBuffer(first, 2.0, Rect{16, 16, 16, 16});
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR(pixelAt(*again, 0, 0).b, 7.75, 1.0);
    EXPECT_NEAR(pixelAt(*again, 15, 15).g, 15.25, 1.0);
}

// --- Scale, rotate and crop ------------------------------------------------------

TEST(MetalHandle, ScaleRotateCropAngleIsZeroForZeroElseAngleLessNinety) {
    struct Case {
        double degrees;
        float radians;
    };
    // Any angle but zero is reduced by 90 degrees, so 180 becomes a quarter turn and -90 becomes
    // half a turn back. Zero is kept as it is, so 0 and 90 both mean no turn.
    for (const Case& c : {Case{0, 0.0f}, Case{90, 0.0f}, Case{45, float(-std::numbers::pi / 4)},
                          Case{180, float(std::numbers::pi / 2)}, Case{-90, float(-std::numbers::pi)}}) {
        SCOPED_TRACE(c.degrees);
        const ScaleRotateCropParameters parameters =
            MetalHandle::scaleRotateCropParameters(1.5, Point{12.25, 7.5}, c.degrees);
        EXPECT_FLOAT_EQ(parameters.angle, c.radians);
        EXPECT_FLOAT_EQ(parameters.scale, 1.5f);
        EXPECT_FLOAT_EQ(parameters.centerX, 12.25f);
        EXPECT_FLOAT_EQ(parameters.centerY, 7.5f);
    }
}

TEST(MetalHandle, ScaleRotateCropTurnsAndMagnifiesAboutTheCentre) {
    // Source 64 x 64 with blue = x, green = y; destination 64 x 64. Each row
    // gives a destination pixel and the source texel it must show.
    struct Case {
        const char* name;
        double degrees;
        double scale;
        Point centre;
        bool second;
        int x, y;
        double sourceX, sourceY;
    };
    // The source point is found backwards, from the target pixel's distance to the target's
    // centre. Pixel (41, 31) is (9.5, -0.5) away. Magnified by 2 that shrinks to (4.75, -0.25),
    // which gives 32 + 4.75 - 0.5 = 36.25 across. A clockwise quarter turn makes it (-0.5, -9.5),
    // which is texel (31, 22).
    const Case cases[] = {
        {"90 degrees is no turn", 90, 1, Point{32, 32}, false, 10, 20, 10, 20},
        {"0 is no turn, centre moved", 0, 1, Point{40, 30}, true, 10, 20, 18, 18},
        {"magnified by 2", 90, 2, Point{32, 32}, false, 41, 31, 36.25, 31.25},
        // A quarter turn clockwise: what was above the centre shows right of it.
        {"180 degrees: quarter turn clockwise", 180, 1, Point{32, 32}, false, 41, 31, 31, 22},
        // 45 degrees turns 45 degrees counter-clockwise.
        {"45 degrees: eighth turn counter-clockwise", 45, 1, Point{32, 32}, true, 41, 31,
         32 + 10 * std::numbers::sqrt2 / 2 - 0.5, 32 + 9 * std::numbers::sqrt2 / 2 - 0.5},
    };
    const PixelBufferRef source = coordinateFrame(64, 64, 123);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetalHandle stage;
        stage.refreshBuffer(64, 64, 64, 64);
        const PixelBufferRef result = stage.scaleRotateCropPixelBuffer(source, c.scale, c.centre, c.degrees, c.second);
        ASSERT_NE(result, nullptr);
        // The last argument picks the work buffer the picture goes into, and the other one is not
        // returned.
        EXPECT_EQ(result, c.second ? stage.handleBuffer1() : stage.handleBuffer());
        const Bgra p = pixelAt(*result, c.x, c.y);
        EXPECT_NEAR(p.b, c.sourceX, 1.0);
        EXPECT_NEAR(p.g, c.sourceY, 1.0);
        EXPECT_EQ(p.r, 123);
        // The centre always shows the crop centre.
        const Bgra middle = pixelAt(*result, 32, 32);
        // Pixel 32 has its centre half a pixel past the middle of the target, and a turn swings
        // that half pixel to another side. The texel seen can thus be one off, and the tolerance
        // is 1.5.
        EXPECT_NEAR(middle.b, c.centre.x, 1.5);
        EXPECT_NEAR(middle.g, c.centre.y, 1.5);
    }
    MetalHandle stage;
    EXPECT_EQ(stage.scaleRotateCropPixelBuffer(source, 1, Point{32, 32}, 0, false), nullptr);  // no work buffer
}

// --- Merge and split ---------------------------------------------------------------

TEST(MetalHandle, MergePacksEachViewIntoItsHalf) {
    struct Case {
        const char* name;
        MergeParameters parameters;
        int width;
        int height;
    };
    // The caller sizes the target: full layouts hold two whole views, half
    // layouts squeeze both into one view's size.
    const Case cases[] = {
        {"side by side, full", MergeParameters{true, false}, 128, 48},
        {"side by side, half", MergeParameters{true, true}, 64, 48},
        {"over-under, full", MergeParameters{false, false}, 64, 96},
        {"over-under, half", MergeParameters{false, true}, 64, 48},
    };
    const PixelBufferRef a = coordinateFrame(64, 48, 200);
    const PixelBufferRef b = coordinateFrame(64, 48, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetalHandle stage;
        stage.refreshBuffer(c.width, c.height);
        // The parameters only say how the halves lie; the size comes from the work buffer. This is
        // why the half layouts differ from the full ones in refreshBuffer as well as in the flag.
        const PixelBufferRef result = stage.mergePixelBuffer(a, b, c.parameters);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result, stage.handleBuffer());
        const bool across = c.parameters.sideBySide;
        const int halfWidth = across ? c.width / 2 : c.width;
        const int halfHeight = across ? c.height : c.height / 2;
        for (int x = 0; x < c.width; x += 7)
            for (int y = 0; y < c.height; y += 5) {
                // Decides from the layout which view a target pixel belongs to; the local
                // coordinates then count from the start of that view's half.
                const bool inA = across ? x < halfWidth : y < halfHeight;
                const int localX = across && !inA ? x - halfWidth : x;
                const int localY = !across && !inA ? y - halfHeight : y;
                // Each view is stretched over its half.
                const double sourceX = (localX + 0.5) * 64.0 / halfWidth - 0.5;
                // Maps pixel centres from the half to the whole view. In a half 24 rows high, row
                // 0 reads 0.5 * 2 - 0.5 = 0.5 and row 23 reads 46.5; at full height the formula
                // gives the row itself.
                const double sourceY = (localY + 0.5) * 48.0 / halfHeight - 0.5;
                const Bgra p = pixelAt(*result, x, y);
                // Red must be exact, also next to the seam: a sample that mixed the two views
                // would lie between 50 and 200.
                ASSERT_EQ(p.r, inA ? 200 : 50) << "x " << x << " y " << y;
                EXPECT_NEAR(p.b, std::clamp(sourceX, 0.0, 63.0), 1.0) << "x " << x << " y " << y;
                EXPECT_NEAR(p.g, std::clamp(sourceY, 0.0, 47.0), 1.0) << "x " << x << " y " << y;
            }
    }
}

TEST(MetalHandle, SplitGivesBothHalvesInTheOrderTheCallerAsks) {
    // A side-by-side frame: left view tagged 200, right view tagged 50, each
    // with blue = its own x.
    PixelBufferRef packed = PixelBuffer::create(PixelFormat::BGRA32, 128, 48);
    // Both halves count their columns from zero, so a cut that is off by a column shows in blue,
    // and a mix-up of the halves shows in red.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 128; ++x)
            setPixel(*packed, x, y, x < 64 ? Bgra{x, y, 200, 255} : Bgra{x - 64, y, 50, 255});

    for (bool rightViewFirst : {false, true}) {
        SCOPED_TRACE(rightViewFirst ? "right view first" : "left view first");
        MetalHandle stage;
        stage.refreshBuffer(64, 48, 64, 48);
        SplitParameters parameters;
        parameters.rightViewFirst = rightViewFirst;
        int calls = 0;
        PixelBufferRef first;
        PixelBufferRef second;
        // The count is checked right after the call, so the handler has to have run by the time
        // splitPixelBuffer returns.
        stage.splitPixelBuffer(packed, parameters, [&](PixelBufferRef one, PixelBufferRef two) {
            ++calls;
            first = std::move(one);
            second = std::move(two);
        });
        ASSERT_EQ(calls, 1);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        // handleBuffer always holds the frame's first half.
        EXPECT_EQ(pixelAt(*stage.handleBuffer(), 10, 10).r, 200);
        EXPECT_EQ(pixelAt(*stage.handleBuffer1(), 10, 10).r, 50);
        // The flag changes the order of the handler's arguments and nothing else: the work buffers
        // keep the frame's own order, as the two checks above show.
        EXPECT_EQ(pixelAt(*first, 10, 10).r, rightViewFirst ? 50 : 200);
        EXPECT_EQ(pixelAt(*second, 10, 10).r, rightViewFirst ? 200 : 50);
        for (int x : {0, 31, 63}) {
            EXPECT_EQ(pixelAt(*first, x, 20).b, x);
            EXPECT_EQ(pixelAt(*second, x, 20).b, x);
        }
    }

    MetalHandle stage;
    int calls = 0;
    // Without a frame the handler is still called once, with two nulls, so a caller that relies on
    // it is not left without an answer. This stage has no work buffers either.
    stage.splitPixelBuffer(nullptr, SplitParameters{}, [&](PixelBufferRef one, PixelBufferRef two) {
        ++calls;
        EXPECT_EQ(one, nullptr);
        EXPECT_EQ(two, nullptr);
    });
    EXPECT_EQ(calls, 1);
}

// --- CPU joins ---------------------------------------------------------------------

TEST(MetalHandle, CpuJoinPlacesPixelsNotRowPaddingAndStaysInsideTheDestination) {
    // 20-pixel BGRA rows are 80 bytes of picture in 128-byte rows: the
    // padding must not land in the joined picture.
    const PixelBufferRef a = coordinateFrame(20, 4, 200);
    const PixelBufferRef b = coordinateFrame(20, 4, 50);
    struct Case {
        const char* name;
        bool vertical;
        int width;
        int height;
        // The number of columns and rows of each frame that fit the destination. A 30-wide one
        // takes the 20 columns of the first and 10 of the second; one 6 rows high takes 4 rows and
        // then 2. For over-under joins bColumns is not used.
        int aColumns, bColumns, aRows, bRows;  // what arrives
    };
    const Case cases[] = {
        {"side by side", false, 40, 4, 20, 20, 4, 4},
        {"over-under", true, 20, 8, 20, 0, 4, 4},
        {"side by side, destination too narrow", false, 30, 4, 20, 10, 4, 4},
        {"side by side, destination too short", false, 40, 3, 20, 20, 3, 3},
        {"over-under, destination too short", true, 20, 6, 20, 0, 4, 2},
        {"over-under, destination too narrow", true, 12, 8, 12, 0, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetalHandle stage;
        // The CPU join writes to the second work buffer, so that one gets the size under test. The
        // first is a small stand-by that the join does not return.
        stage.refreshBuffer(8, 8, c.width, c.height);
        const PixelBufferRef result = stage.mergePixelBuffers(a, b, c.vertical);
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(result, stage.handleBuffer1());
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const Bgra p = pixelAt(*result, x, y);
                Bgra expected{0, 0, 0, 255};  // untouched: the fresh buffer's black
                // Side by side, a column past both frames keeps the black set above. Rows need no
                // test here, since the loop ends with the destination and that is never higher
                // than the frames.
                if (!c.vertical) {
                    if (x < c.aColumns)
                        expected = Bgra{x, y, 200, 255};
                    else if (x < c.aColumns + c.bColumns)
                        expected = Bgra{x - 20, y, 50, 255};
                } else if (y < c.aRows) {
                    // Over-under, the column is not limited either: in the 12-wide destination the
                    // loop stops at column 11, and the rest of the 20 must not spill into the next
                    // row.
                    expected = Bgra{x, y, 200, 255};
                } else if (y < c.aRows + c.bRows) {
                    expected = Bgra{x, y - 4, 50, 255};
                }
                // The four channels are checked together and the first wrong pixel ends the test,
                // with its place and value in the message.
                ASSERT_TRUE(p.b == expected.b && p.g == expected.g && p.r == expected.r && p.a == expected.a)
                    << "x " << x << " y " << y << ": " << p.b << "," << p.g << "," << p.r << "," << p.a;
            }
    }
}

TEST(MetalHandle, CpuJoinRefusesPairsThatDoNotFit) {
    const PixelBufferRef a = coordinateFrame(20, 4, 200);
    struct Case {
        const char* name;
        PixelBufferRef b;
        bool withDestination;
    };
    const Case cases[] = {
        {"heights differ", coordinateFrame(20, 6, 50), true},
        {"formats differ", PixelBuffer::create(PixelFormat::YUV420BiPlanar8, 20, 4), true},
        {"second frame missing", nullptr, true},
        {"no destination", coordinateFrame(20, 4, 50), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetalHandle stage;
        if (c.withDestination)
            stage.refreshBuffer(8, 8, 40, 8);
        // Both directions are tried, so frames of differing heights are refused even when stacked,
        // where heights need not match for the picture to make sense.
        EXPECT_EQ(stage.mergePixelBuffers(a, c.b, false), nullptr);
        EXPECT_EQ(stage.mergePixelBuffers(a, c.b, true), nullptr);
    }
    // A destination of another format than the pair.
    MetalHandle stage;
    // The work buffers are BGRA. The two 4:2:0 frames match each other, so here it is the
    // destination alone that does not suit.
    stage.refreshBuffer(8, 8, 40, 8);
    const PixelBufferRef yuvA = PixelBuffer::create(PixelFormat::YUV420BiPlanar8, 20, 4);
    const PixelBufferRef yuvB = PixelBuffer::create(PixelFormat::YUV420BiPlanar8, 20, 4);
    EXPECT_EQ(stage.mergePixelBuffers(yuvA, yuvB, false), nullptr);
}

TEST(MetalHandle, HdrJoinPutsBothPlanesSideBySideInAPoolBuffer) {
    // 10-bit frames: luma words hold the view's tag and x, chroma pairs the tag and row.
    auto hdrFrame = [](uint16_t tag) {
        PixelBufferRef frame = PixelBuffer::create(PixelFormat::YUV420BiPlanar10, 16, 8);
        for (int plane = 0; plane < 2; ++plane)
            for (int y = 0; y < frame->planeHeight(plane); ++y) {
                auto* words = reinterpret_cast<uint16_t*>(frame->row(plane, y));
                for (int x = 0; x < frame->planeWidth(plane); ++x) {
                    // A luma sample is one word, a chroma sample two, so the index is x for plane
                    // 0 and 2x for plane 1. The chroma pair holds tag + x and then tag + y.
                    words[x * (plane + 1)] = uint16_t(tag + x);
                    if (plane == 1)
                        words[x * 2 + 1] = uint16_t(tag + y);
                }
            }
        return frame;
    };
    const PixelBufferRef a = hdrFrame(1000);
    const PixelBufferRef b = hdrFrame(5000);
    // The pool's buffers have the width of both frames together, 16 + 16, and the height of one.
    const PixelBufferPoolRef pool = MetalHandle::createHDRPixelBufferPool(32, 8);
    ASSERT_NE(pool, nullptr);
    const PixelBufferRef joined = MetalHandle::mergeHDRPixelBuffers(a, b, pool);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->format(), PixelFormat::YUV420BiPlanar10);
    // The source frames carry no transfer function, so the tag comes with the buffer from the HDR
    // pool.
    EXPECT_EQ(joined->attachments().transferFunction, TransferFunction::HLG);
    for (int y = 0; y < 8; ++y) {
        const auto* luma = reinterpret_cast<const uint16_t*>(joined->row(0, y));
        // The values must match to the last bit: the words are copied, not converted. A tag of
        // 5000 is beyond the ten-bit range as a plain number and would not survive rescaling.
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(luma[x], x < 16 ? 1000 + x : 5000 + x - 16) << "x " << x << " y " << y;
    }
    for (int y = 0; y < 4; ++y) {
        const auto* chroma = reinterpret_cast<const uint16_t*>(joined->row(1, y));
        // The chroma plane is 16 pairs wide, 8 from either frame, and the row count in the second
        // word shows that the rows were not shifted.
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(chroma[x * 2], x < 8 ? 1000 + x : 5000 + x - 8) << "x " << x << " y " << y;
            ASSERT_EQ(chroma[x * 2 + 1], (x < 8 ? 1000 : 5000) + y);
        }
    }

    // Refused in turn: no pool, a pool whose buffers are BGRA, and frames of differing heights.
    EXPECT_EQ(MetalHandle::mergeHDRPixelBuffers(a, b, nullptr), nullptr);
    EXPECT_EQ(MetalHandle::mergeHDRPixelBuffers(a, b, MetalHandle::createPixelBufferPool(32, 8)), nullptr);
    EXPECT_EQ(MetalHandle::mergeHDRPixelBuffers(a, PixelBuffer::create(PixelFormat::YUV420BiPlanar10, 16, 6), pool),
              nullptr);
}

// --- Work buffers and pools ----------------------------------------------------------

TEST(MetalHandle, WorkBuffersAreMadeOnceForDisplayAndReleasedByClean) {
    MetalHandle stage;
    EXPECT_EQ(stage.handleBuffer(), nullptr);
    const PixelBufferRef frame = coordinateFrame(40, 30, 1);
    // On an empty stage this makes both buffers: the first in the frame's size, the second twice
    // as wide, 80 for a frame of 40, which is the room two such frames need side by side.
    stage.checkDisplayBuffer(frame);
    const PixelBufferRef first = stage.handleBuffer();
    const PixelBufferRef second = stage.handleBuffer1();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->format(), PixelFormat::BGRA32);
    EXPECT_EQ(second->format(), PixelFormat::BGRA32);
    EXPECT_EQ(std::make_pair(first->width(), first->height()), std::make_pair(40, 30));
    EXPECT_EQ(std::make_pair(second->width(), second->height()), std::make_pair(80, 30));

    // Both present: left as they are, though the new frame's size differs.
    stage.checkDisplayBuffer(coordinateFrame(100, 20, 1));
    // The references are compared, not the sizes, so a new buffer that happened to have the same
    // size would fail too.
    EXPECT_EQ(stage.handleBuffer(), first);
    EXPECT_EQ(stage.handleBuffer1(), second);

    // With two sizes given, only the first buffer is replaced, and that happens even though one is
    // there already. The second stays the very same buffer.
    stage.refreshBuffer(12, 10);
    EXPECT_NE(stage.handleBuffer(), first);
    EXPECT_EQ(stage.handleBuffer()->width(), 12);
    EXPECT_EQ(stage.handleBuffer1(), second);

    // The stage lets go of its own references only. The test still holds the second buffer, so
    // that one can be read below.
    stage.cleanBuffer();
    EXPECT_EQ(stage.handleBuffer(), nullptr);
    EXPECT_EQ(stage.handleBuffer1(), nullptr);
    // A borrowed result stays valid for whoever still holds it.
    EXPECT_EQ(second->width(), 80);

    // Only one missing: both are made anew.
    stage.refreshBuffer(12, 10);
    stage.checkDisplayBuffer(frame);
    EXPECT_EQ(stage.handleBuffer()->width(), 40);
    EXPECT_EQ(stage.handleBuffer1()->width(), 80);
}

TEST(MetalHandle, PoolsCarryTheirFormatAndTagsAndLogFailures) {
    struct Case {
        const char* name;
        // Both ways of making a pool have the same signature, so the table holds the function
        // itself and one loop checks both.
        PixelBufferPoolRef (*create)(int, int);
        PixelFormat format;
        ColorPrimaries primaries;
        TransferFunction transfer;
        YCbCrMatrix matrix;
    };
    const Case cases[] = {
        {"standard", MetalHandle::createPixelBufferPool, PixelFormat::BGRA32, ColorPrimaries::BT709,
         TransferFunction::BT709, YCbCrMatrix::BT709},
        {"HDR", MetalHandle::createHDRPixelBufferPool, PixelFormat::YUV420BiPlanar10, ColorPrimaries::BT2020,
         TransferFunction::HLG, YCbCrMatrix::BT2020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelBufferPoolRef pool = c.create(64, 32);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->attributes().minimumBufferCount, 3);
        const PixelBufferRef buffer = MetalHandle::getPixelBufferFromPool(pool);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->format(), c.format);
        EXPECT_EQ(buffer->width(), 64);
        EXPECT_EQ(buffer->height(), 32);
        // The tags are read from a buffer fresh from the pool, before anything has been drawn into
        // it: whoever takes a buffer gets it tagged and need not do so.
        EXPECT_EQ(buffer->attachments().colorPrimaries, c.primaries);
        EXPECT_EQ(buffer->attachments().transferFunction, c.transfer);
        EXPECT_EQ(buffer->attachments().yCbCrMatrix, c.matrix);

        PixelBufferPoolRef impossible;
        // A width of zero cannot make a buffer. The failure gives a null pool and a line in the
        // log, for both kinds.
        const std::string log = capturedLog([&] { impossible = c.create(0, 32); });
        EXPECT_EQ(impossible, nullptr);
        EXPECT_NE(log.find("Error: Unable to create pixel buffer pool"), std::string::npos) << log;
    }
    // 4:2:0 needs even sizes.
    EXPECT_EQ(capturedLog([] { EXPECT_EQ(MetalHandle::createHDRPixelBufferPool(33, 32), nullptr); }),
              "Error: Unable to create pixel buffer pool\n");

    // Asking a missing pool for a buffer has a message of its own, so the log tells it apart from
    // a pool that could not be made.
    PixelBufferRef none;
    const std::string log = capturedLog([&] { none = MetalHandle::getPixelBufferFromPool(nullptr); });
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(log, "Pixel buffer pool is NULL\n");
}

// --- Geometry and calibration ----------------------------------------------------------

TEST(MetalHandle, NewFrameIsCentredOnTheOldOneOnlyWhenTheAspectDiffers) {
    struct Case {
        Size size;
        Rect old;
        Rect expected;
    };
    // Where the aspects differ, the result takes the new size around the old centre: the frame at
    // (100, 50) of 400 x 200 has its centre at (300, 150), so 1000 x 1000 starts at (-200, -350).
    // Where they agree, the old frame is returned whole and the new size is not used. 1920 /
    // 1080.5 is 1.77696 against 1.77778, which counts as equal.
    const Case cases[] = {
        {Size{1920, 1080}, Rect{0, 0, 1920, 1440}, Rect{0, 180, 1920, 1080}},
        {Size{1920, 1080}, Rect{0, 0, 3840, 2160}, Rect{0, 0, 3840, 2160}},  // same aspect
        {Size{1000, 1000}, Rect{100, 50, 400, 200}, Rect{-200, -350, 1000, 1000}},
        {Size{1600, 900}, Rect{96, 54, 1920, 1080.5}, Rect{96, 54, 1920, 1080.5}},  // within 0.001
        {Size{1920, 0}, Rect{1, 2, 3, 4}, Rect{1, 2, 3, 4}},                      // no aspect to compare
        {Size{1920, 1080}, Rect{1, 2, 3, 0}, Rect{1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.old.x << "," << c.old.y << " " << c.old.width << "x" << c.old.height
                                        << " to " << c.size.width << "x" << c.size.height);
        const Rect result = MetalHandle::calculateNewFrameWithSize(c.size, c.old);
        EXPECT_DOUBLE_EQ(result.x, c.expected.x);
        EXPECT_DOUBLE_EQ(result.y, c.expected.y);
        EXPECT_DOUBLE_EQ(result.width, c.expected.width);
        EXPECT_DOUBLE_EQ(result.height, c.expected.height);
    }
}

TEST(MetalHandle, FocalLengthRatioIsZeroWithoutAUsableLeftFocalLength) {
    auto withFocal = [](std::optional<double> focal) {
        PixelBufferRef image = PixelBuffer::create(PixelFormat::BGRA32, 4, 4);
        // A missing length leaves the key out altogether, which is a different case from a stored
        // zero; both are in the table.
        if (focal)
            image->attachments().exif["FocalLenIn35mmFilm"] = *focal;
        return sampleWith(image);
    };
    struct Case {
        const char* name;
        std::optional<double> left;
        std::optional<double> right;
        double expected;
    };
    // The factor is the right length over the left, 48 / 24 = 2. With either one missing, or a
    // zero on the left, the answer is 0, so a caller has to treat 0 as no ratio and not as a zoom.
    const Case cases[] = {
        {"24 mm and 48 mm", 24.0, 48.0, 2.0},
        {"26 mm and 13 mm", 26.0, 13.0, 0.5},
        {"left missing", std::nullopt, 48.0, 0.0},
        {"left zero", 0.0, 48.0, 0.0},
        {"right missing", 24.0, std::nullopt, 0.0},
        {"both missing", std::nullopt, std::nullopt, 0.0},
    };
    const MetalHandle& stage = MetalHandle::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double factor = stage.scaleBufferFactor(withFocal(c.left), withFocal(c.right));
        EXPECT_TRUE(std::isfinite(factor));
        EXPECT_DOUBLE_EQ(factor, c.expected);
    }
    // A missing left sample is treated like one without a focal length.
    EXPECT_DOUBLE_EQ(stage.scaleBufferFactor(nullptr, withFocal(24.0)), 0.0);
}

TEST(MetalHandle, MakerDataCalibrationCropsByTheCappedRatio) {
    auto withMaker = [](std::optional<double> value) {
        PixelBufferRef image = PixelBuffer::create(PixelFormat::BGRA32, 1920, 1080);
        if (value)
            image->attachments().makerApple["6"] = *value;
        return sampleWith(image);
    };
    struct Case {
        const char* name;
        std::optional<double> left;
        std::optional<double> right;
        double expectedX;  // (floor(1920 r) - 1920) / 2
    };
    // The ratio is the larger value over the smaller, so swapping the sides gives the same crop.
    // 20 / 10 = 2 is cut to 1.3, and floor(1920 * 1.3) = 2496 leaves (2496 - 1920) / 2 = 288.
    // Without two usable values the ratio counts as 1 and x is 0.
    const Case cases[] = {
        {"10 and 20: capped at 1.3", 10.0, 20.0, 288},
        {"20 and 10: capped at 1.3", 20.0, 10.0, 288},
        {"10 and 12: 1.2", 10.0, 12.0, 192},
        {"equal: 1", 7.0, 7.0, 0},
        {"right missing: no crop", 10.0, std::nullopt, 0},
        {"left zero: no crop", 0.0, 12.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        MetalHandle::scaleBufferFactor(withMaker(c.left), withMaker(c.right), Size{1, 1}, nullptr,
                                       [&](double factor, Rect rect) {
                                           ++calls;
                                           // The ratio moves only the crop's x. The factor handed
                                           // out, the y of -10 and the size are the same in all
                                           // the cases, and the size is the frame's 1920 x 1080,
                                           // not the 1 x 1 passed in as the preview.
                                           EXPECT_DOUBLE_EQ(factor, 1.04);
                                           EXPECT_DOUBLE_EQ(rect.x, c.expectedX);
                                           EXPECT_DOUBLE_EQ(rect.y, -10);
                                           EXPECT_DOUBLE_EQ(rect.width, 1920);
                                           EXPECT_DOUBLE_EQ(rect.height, 1080);
                                       });
        // The handler runs also when a value is missing, unlike in the calibration by matrices
        // further down.
        EXPECT_EQ(calls, 1);
    }
}

namespace {

// The two values the matrix tests vary; the centre's x stays at the middle of the frame.
struct Intrinsics {
    float focal;
    float centreY;
};

SampleBufferRef withIntrinsics(std::optional<Intrinsics> intrinsics, PixelFormat format = PixelFormat::BGRA32) {
    PixelBufferRef image = PixelBuffer::create(format, 1920, 1080);
    // Without values no matrix is attached at all. That is a different case from a matrix whose
    // focal length is zero, and both are tested.
    if (intrinsics) {
        Matrix3x3 matrix;
        // The first index is the column and the second the row: the optical centre goes into
        // column 2, at rows 0 and 1.
        matrix.at(0, 0) = intrinsics->focal;
        matrix.at(1, 1) = intrinsics->focal;
        matrix.at(2, 0) = 960;
        matrix.at(2, 1) = intrinsics->centreY;
        matrix.at(2, 2) = 1;
        image->attachments().intrinsicMatrix = matrix;
    }
    return sampleWith(image);
}

}  // namespace

TEST(MetalHandle, MatrixCalibrationCorrectsTheCropByAlgorithm) {
    // 1920 x 1080 frames, left fx 1000 and cy 550, right fx 1100: f = 1.1,
    // X = (2112 - 1920) / 2 = 96, base Y = (1188 - 1080) / 2 = 54, room 108,
    // middle m = 540.
    struct Case {
        const char* name;
        int algorithm;
        Intrinsics right;
        Size preview;
        PixelFormat format;
        double factor;
        Rect expected;
    };
    // The correction is added to the base of 54: 54 + 21 = 75, 54 + 22 = 76 and 54 + 31 = 85. With
    // 161 the sum would be 215, so y stops at the 108 rows of room. For the 4:3 preview the crop
    // is placed around the middle of the 2112 x 1188 enlarged frame: 1056 - 960 = 96 and 594 - 720
    // = -126.
    const Case cases[] = {
        // |530 - 540| 1.1 + |540 - 550| = 21
        {"0: both offsets", 0, {1100, 530}, Size{1920, 1080}, PixelFormat::BGRA32, 1.1, Rect{96, 75, 1920, 1080}},
        // (550 - 530) 1.1 = 22
        {"1: difference", 1, {1100, 530}, Size{1920, 1080}, PixelFormat::BGRA32, 1.1, Rect{96, 76, 1920, 1080}},
        {"2: none", 2, {1100, 530}, Size{1920, 1080}, PixelFormat::BGRA32, 1.1, Rect{96, 54, 1920, 1080}},
        // |540 - 550| 1.1 - (530 - 550) = 31
        {"3: left offset and difference", 3, {1100, 530}, Size{1920, 1080}, PixelFormat::BGRA32, 1.1,
         Rect{96, 85, 1920, 1080}},
        {"7 reads as 3", 7, {1100, 530}, Size{1920, 1080}, PixelFormat::BGRA32, 1.1, Rect{96, 85, 1920, 1080}},
        // 11 + 150 = 161 over the 108 of room
        {"3: capped at the room", 3, {1100, 400}, Size{1920, 1080}, PixelFormat::BGRA32, 1.1,
         Rect{96, 108, 1920, 1080}},
        // 4:3 preview: centred on (1056, 594)
        {"2: other preview aspect", 2, {1100, 530}, Size{1920, 1440}, PixelFormat::BGRA32, 1.1,
         Rect{96, -126, 1920, 1440}},
        // Clean aperture offsets: (550 - 530) / 2
        {"2: 10-bit frame", 2, {1100, 530}, Size{1920, 1080}, PixelFormat::YUV420BiPlanar10, 1.1,
         Rect{96, 10, 1920, 1080}},
        // f = 0.9 gives no room: X and Y stay at 0 instead of wrapping around
        {"1: zoom below one", 1, {900, 530}, Size{1920, 1080}, PixelFormat::BGRA32, 0.9, Rect{0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // The left side is the same in every case, focal length 1000 and centre 550, so the
        // differences come from the right side, the algorithm, the preview and the format.
        MetalHandle::scaleBufferFactor(withIntrinsics(Intrinsics{1000, 550}, c.format),
                                       withIntrinsics(c.right, c.format), c.preview, c.algorithm,
                                       [&](double factor, Rect rect) {
                                           ++calls;
                                           EXPECT_NEAR(factor, c.factor, 1e-6);
                                           // The focal lengths are floats. As a float, 1.1 is off
                                           // by about 2.4e-8, and over 1920 columns that grows to
                                           // some 5e-5, hence a wider tolerance here than for the
                                           // factor.
                                           EXPECT_NEAR(rect.x, c.expected.x, 1e-4);
                                           EXPECT_NEAR(rect.y, c.expected.y, 1e-4);
                                           EXPECT_DOUBLE_EQ(rect.width, c.expected.width);
                                           EXPECT_DOUBLE_EQ(rect.height, c.expected.height);
                                       });
        EXPECT_EQ(calls, 1);
    }
}

// Without usable matrices the handler is not called at all, so a caller must not wait for it and
// has to keep its earlier values.
TEST(MetalHandle, MatrixCalibrationStaysSilentWithoutUsableMatrices) {
    struct Case {
        const char* name;
        std::optional<Intrinsics> left;
        std::optional<Intrinsics> right;
    };
    const Case cases[] = {
        {"no matrix on either", std::nullopt, std::nullopt},
        {"left missing", std::nullopt, Intrinsics{1100, 530}},
        {"right missing", Intrinsics{1000, 550}, std::nullopt},
        {"left focal length zero", Intrinsics{0, 550}, Intrinsics{1100, 530}},
        {"both focal lengths zero", Intrinsics{0, 550}, Intrinsics{0, 530}},
    };
    for (const Case& c : cases) {
        // The check for usable matrices must hold for each of the four algorithms, also for 2,
        // which makes no use of the centres.
        for (int algorithm = 0; algorithm < 4; ++algorithm) {
            SCOPED_TRACE(testing::Message() << c.name << ", algorithm " << algorithm);
            int calls = 0;
            MetalHandle::scaleBufferFactor(withIntrinsics(c.left), withIntrinsics(c.right), Size{1920, 1080},
                                           algorithm, [&](double, Rect) { ++calls; });
            EXPECT_EQ(calls, 0);
        }
    }
}

// --- Sharing the queue -------------------------------------------------------------------

TEST(MetalHandle, OperationsWaitForAPassRunningOnTheQueue) {
    // The second buffer is 40 x 4, just the size of two 20 x 4 frames side by side, and it is
    // where the CPU join writes.
    MetalHandle stage;
    stage.refreshBuffer(8, 8, 40, 4);
    const PixelBufferRef a = coordinateFrame(20, 4, 200);
    const PixelBufferRef b = coordinateFrame(20, 4, 50);

    std::promise<void> passStarted;
    std::promise<void> finishPass;
    // Stands for another user of the queue: its pass says that it has begun and then holds the
    // queue until it is told to finish.
    std::thread otherStage([&] {
        stage.commandQueue()->run([&] {
            passStarted.set_value();
            finishPass.get_future().wait();
        });
    });
    // The join may start only once the pass is known to be running. Otherwise it could get to the
    // queue first and finish at once.
    passStarted.get_future().wait();

    std::atomic<bool> joined{false};
    std::thread caller([&] {
        EXPECT_NE(stage.mergePixelBuffers(a, b, false), nullptr);
        joined = true;
    });
    // Gives a join that does not wait the time to finish and be noticed. A slow machine cannot
    // make a correct join fail here, as that one stays blocked however long this takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // An EXPECT on purpose-built ground: an ASSERT would leave the test with both threads
    // unjoined, and destroying a running std::thread ends the program.
    EXPECT_FALSE(joined.load());  // still waiting for the other pass
    // This must come before the two joins, since the pass waits for it and the caller waits for
    // the pass.
    finishPass.set_value();
    caller.join();
    otherStage.join();
    EXPECT_TRUE(joined.load());
    // Column 25 is the second frame's column 5, so the join did its work after the wait. The
    // buffer is read only once both threads have ended.
    EXPECT_EQ(pixelAt(*stage.handleBuffer1(), 25, 1).r, 50);
}
