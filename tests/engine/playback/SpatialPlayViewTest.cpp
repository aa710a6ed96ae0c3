// The render view without its screen: aspect-fit viewport, rotation, the
// newest-frame slot, the delayed refresh after a size change, the window
// callback, and the HDR road's tone mapping.

#include "facade/LumoSpatialEngine.h"
#include "playback/HlgToneMapper.h"
#include "dispatch/MainQueue.h"
#include "playback/SpatialPlayView.h"
#include "support/HangBound.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

namespace {

using namespace lumo;
using namespace std::chrono_literals;

// Fills a whole BGRA buffer with one opaque colour. The colour arguments come in memory order,
// blue first, so solid(8, 8, 1, 2, 3) writes the bytes 1, 2, 3, 255 for each pixel and red is 3.
PixelBufferRef solid(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    PixelBufferRef buffer = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each line's start comes from row(), so the loop does not depend on lines being
            // packed at width * 4 bytes.
            uint8_t* p = buffer->row(0, y) + size_t(x) * 4;
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        }
    return buffer;
}

// The expected numbers come from scaling by the smaller of the two width and height ratios and
// splitting the space left over evenly. For 1920x1080 in 1000x1000 the scale is 1000 / 1920, so
// the height is 1080 * 1000 / 1920 = 562.5 and the top edge is (1000 - 562.5) / 2 = 218.75.
TEST(SpatialPlayView, ViewportFitsTheFrameCentred) {
    struct Case {
        const char* name;
        Size texture;
        Size view;
        Viewport expected;
    };
    // In the last three cases one of the sizes has a zero in it. They must give an empty viewport
    // at the origin instead of an infinity or NaN from the division, and the depth range stays 0
    // to 1 even then.
    const Case cases[] = {
        {"wide frame, square view", {1920, 1080}, {1000, 1000}, {0, 218.75, 1000, 562.5, 0, 1}},
        {"tall frame, square view", {1080, 1920}, {1000, 1000}, {218.75, 0, 562.5, 1000, 0, 1}},
        {"same aspect", {1920, 1080}, {1280, 720}, {0, 0, 1280, 720, 0, 1}},
        {"side-by-side pair on a phone", {3840, 1080}, {2532, 1170}, {0, 228.9375, 2532, 712.125, 0, 1}},
        {"over-under pair in landscape", {1920, 2160}, {2532, 1170}, {746, 0, 1040, 1170, 0, 1}},
        {"no frame size", {0, 0}, {1000, 1000}, {0, 0, 0, 0, 0, 1}},
        {"no view yet", {1920, 1080}, {0, 0}, {0, 0, 0, 0, 0, 1}},
        {"frame of no height", {1920, 0}, {1000, 1000}, {0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Viewport viewport = SpatialPlayView::calculateCenteredViewportForTextureSize(c.texture, c.view);
        EXPECT_DOUBLE_EQ(viewport.originX, c.expected.originX);
        EXPECT_DOUBLE_EQ(viewport.originY, c.expected.originY);
        EXPECT_DOUBLE_EQ(viewport.width, c.expected.width);
        EXPECT_DOUBLE_EQ(viewport.height, c.expected.height);
        EXPECT_EQ(viewport.znear, 0);
        EXPECT_EQ(viewport.zfar, 1);
    }
}

// The viewport depends on two sizes that arrive separately, so a change of either must work it out
// again from the last value of the other. Before any frame has come the view assumes 1920x1080,
// which is why the first drawable size already gives a real viewport.
TEST(SpatialPlayView, ViewportFollowsFrameAndDrawableSizes) {
    auto view = std::make_shared<SpatialPlayView>();
    EXPECT_EQ(view->texturesSize(), (Size{1920, 1080}));
    view->drawableSizeWillChange(Size{1000, 1000});
    EXPECT_EQ(view->viewport(), (Viewport{0, 218.75, 1000, 562.5, 0, 1}));
    view->refreshViewport(Size{1080, 1920});
    EXPECT_EQ(view->texturesSize(), (Size{1080, 1920}));
    EXPECT_EQ(view->viewport(), (Viewport{218.75, 0, 562.5, 1000, 0, 1}));
}

TEST(SpatialPlayView, OnlyHalfATurnTurnsThePicture) {
    SpatialPlayView view;
    // The second 180 comes after four angles that clear the flag, so it shows that each call
    // decides afresh. -180 does not count as half a turn: the angle is not brought into the range
    // 0 to 359 first.
    const std::pair<int, bool> cases[] = {{180, true}, {90, false}, {270, false}, {0, false}, {-180, false}, {180, true}};
    for (const auto& [degrees, turned] : cases) {
        view.refreshDegrees(degrees);
        EXPECT_EQ(view.isRotatedHalfTurn(), turned) << degrees;
    }
}

TEST(SpatialPlayView, KeepsOnlyTheNewestFrame) {
    SpatialPlayView view;
    int changes = 0;
    // The count is read straight after the render calls with no waiting, so the handler has to run
    // before renderPixelBuffer returns.
    view.setChangeHandler([&] { ++changes; });
    EXPECT_FALSE(view.takeNewestFrame());

    const PixelBufferRef first = solid(8, 8, 1, 2, 3);
    const PixelBufferRef second = solid(8, 8, 4, 5, 6);
    // Nothing is taken between these two calls, so the second frame replaces the first in the
    // slot. The serial and the handler still count both, which is how a frame that was skipped
    // over can be noticed.
    view.renderPixelBuffer(first, 0.5);
    view.renderPixelBuffer(second, 0.75);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(view.frameSerial(), 2u);
    EXPECT_EQ(view.playTime(), 0.75);
    auto frame = view.takeNewestFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->buffer, second);
    EXPECT_EQ(frame->playTime, 0.75);
    EXPECT_EQ(frame->serial, 2u);
    EXPECT_FALSE(frame->isHDR);
    EXPECT_FALSE(view.takeNewestFrame()) << "taken frames are gone from the slot";

    // Frames without BGRA pixels cannot be drawn and are skipped.
    view.renderPixelBuffer(PixelBuffer::create(PixelFormat::YUV420BiPlanar8, 8, 8));
    view.renderPixelBuffer(nullptr);
    EXPECT_FALSE(view.takeNewestFrame());
    EXPECT_EQ(changes, 2);

    // cleanBuffer drops what waits; a cleared handler is not called again.
    view.renderPixelBuffer(first);
    view.cleanBuffer();
    EXPECT_FALSE(view.takeNewestFrame());
    view.setChangeHandler(nullptr);
    view.renderPixelBuffer(first);
    // Three is made up of the two frames at the start and the one that cleanBuffer dropped. The
    // two undrawable frames and the one rendered after the handler was cleared add nothing.
    EXPECT_EQ(changes, 3);
}

TEST(SpatialPlayView, Takes420FramesOnlyWhenTheScreenDrawsThem) {
    struct Case {
        PixelFormat format;
        bool takesYCbCr;
        bool shown;
    };
    const Case cases[] = {
        {PixelFormat::BGRA32, false, true},
        {PixelFormat::BGRA32, true, true},
        {PixelFormat::YUV420BiPlanar8, false, false},
        {PixelFormat::YUV420BiPlanar8, true, true},
        // Ten-bit frames take the HDR road, never this one.
        {PixelFormat::YUV420BiPlanar10, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(fourCharCode(c.format)) + (c.takesYCbCr ? ", screen draws 4:2:0" : ""));
        // A new view for each case keeps the flag and the slot of one case out of the next, and
        // lets the default be checked each time.
        SpatialPlayView view;
        EXPECT_FALSE(view.takesYCbCrFrames()) << "off until the screen turns it on";
        view.setTakesYCbCrFrames(c.takesYCbCr);
        const PixelBufferRef frame = PixelBuffer::create(c.format, 16, 8);
        view.renderPixelBuffer(frame, 0.25);
        const auto taken = view.takeNewestFrame();
        EXPECT_EQ(bool(taken), c.shown);
        if (taken) {
            EXPECT_EQ(taken->buffer, frame) << "handed on as it came, not converted";
        }
    }
}

TEST(SpatialPlayView, SwitchingRoadsFlushesTheHdrFrame) {
    SpatialPlayView view;
    PixelBufferRef hdr = PixelBuffer::create(PixelFormat::YUV420BiPlanar10, 16, 8);
    hdr->clearToBlack();
    // HDR is not switched on first: setIsHDRVideo(false) has to drop the waiting HDR frame even
    // though the test made no earlier call to set the road.
    view.renderHDRSampleBuffer(SampleBuffer::makeWithImage(hdr, SampleTiming{}), 1.0);
    view.setIsHDRVideo(false);
    EXPECT_FALSE(view.takeNewestFrame()) << "the HDR frame went with the switch";

    // The other direction differs on purpose: a standard frame that is waiting survives the switch
    // to HDR and can still be taken.
    view.renderPixelBuffer(solid(4, 4, 0, 0, 0), 0);
    view.setIsHDRVideo(true);
    EXPECT_TRUE(view.isHDRVideo());
    EXPECT_TRUE(view.takeNewestFrame()) << "a standard frame is not the HDR road's to flush";
}

TEST(SpatialPlayView, ASizeChangeAsksForARedrawAtThePlayTime) {
    auto view = std::make_shared<SpatialPlayView>();
    std::promise<std::pair<double, std::chrono::steady_clock::duration>> asked;
    const auto start = std::chrono::steady_clock::now();
    // The request arrives later and from another thread, so its time and its delay travel through
    // a promise. A promise takes one value only, so a second request for the same size change
    // would throw here.
    view->setRefreshSpatial([&](double seconds) { asked.set_value({seconds, std::chrono::steady_clock::now() - start}); });
    view->setPlayTime(12.5);
    view->drawableSizeWillChange(Size{640, 480});
    auto future = asked.get_future();
    ASSERT_EQ(future.wait_for(test::kHang), std::future_status::ready);
    const auto [seconds, after] = future.get();
    EXPECT_EQ(seconds, 12.5);
    // Only the lower bound is checked, since a busy machine may run the refresh later than it was
    // due.
    EXPECT_GE(after, 50ms) << "the redraw waits for the new drawable";

    // A view gone before the delay passes asks for nothing.
    bool called = false;
    {
        // This view's only owner goes at the closing brace, well before the delay is over, so the
        // pending refresh must not keep the view alive or call through it.
        auto gone = std::make_shared<SpatialPlayView>();
        gone->setRefreshSpatial([&](double) { called = true; });
        gone->drawableSizeWillChange(Size{10, 10});
    }
    // 150 ms is three times the 50 ms delay. The block posted afterwards then lets anything
    // already waiting on the main queue run before the flag is read.
    std::this_thread::sleep_for(150ms);
    std::promise<void> drained;
    MainQueue::shared().async([&] { drained.set_value(); });
    drained.get_future().wait();
    EXPECT_FALSE(called);
}

// The longer delay is given for the exact name "iPhone", with case counting. A full identifier
// such as "iPhone16,2" gets the short delay, so it has to be reduced to its model name before it
// is looked up.
TEST(SpatialPlayView, AnIPhoneWaitsLongerBeforeTheRedraw) {
    const std::pair<const char*, std::chrono::milliseconds> cases[] = {
        {"iPhone", 250ms}, {"iPad", 50ms}, {"", 50ms}, {"iPhone16,2", 50ms}, {"iphone", 50ms}};
    for (const auto& [model, delay] : cases)
        EXPECT_EQ(SpatialPlayView::refreshDelayForDeviceModel(model), delay) << model;

    // Only a complete ending of digits, comma, digits is cut off: "iPad13,4" becomes "iPad".
    // "iPhone16," has no digits after the comma and "arm64" has no comma, so both stay whole.
    const std::pair<const char*, const char*> identifiers[] = {
        {"iPhone16,2", "iPhone"}, {"iPad13,4", "iPad"}, {"x86_64", "x86_64"}, {"iPhone", "iPhone"},
        {"iPhone16,", "iPhone16,"}, {"", ""}, {"arm64", "arm64"}};
    for (const auto& [identifier, model] : identifiers)
        EXPECT_EQ(SpatialPlayView::deviceModelForMachineIdentifier(identifier), model) << identifier;

    // The model handed to the facade is the one the view goes by.
    LumoSpatialEngine::shared().setMachineIdentifier("iPhone15,3");
    EXPECT_EQ(SpatialPlayView::deviceModel(), "iPhone");
    auto view = std::make_shared<SpatialPlayView>();
    std::promise<std::chrono::steady_clock::duration> asked;
    const auto start = std::chrono::steady_clock::now();
    view->setRefreshSpatial([&](double) { asked.set_value(std::chrono::steady_clock::now() - start); });
    view->drawableSizeWillChange(Size{640, 480});
    auto future = asked.get_future();
    const bool ready = future.wait_for(test::kHang) == std::future_status::ready;
    // The engine is shared by the whole process, so the model is replaced before the ASSERT below.
    // A failed ASSERT returns from the test at once and would leave the iPhone model, with its
    // longer delay, to the tests that follow.
    LumoSpatialEngine::shared().setDeviceModel("");
    ASSERT_TRUE(ready);
    EXPECT_GE(future.get(), 250ms);
}

// The block stays stored after it has been called. Storing it does not call it, and a placement
// before it is stored does nothing, so true, false, true afterwards makes two calls.
TEST(SpatialPlayView, PlacementInAWindowCallsTheDisplayBlock) {
    SpatialPlayView view;
    int calls = 0;
    view.didMoveToWindow(true);  // nothing stored yet
    view.didDisplayerWindow([&] { ++calls; });
    view.didMoveToWindow(true);
    view.didMoveToWindow(false);
    view.didMoveToWindow(true);
    EXPECT_EQ(calls, 2) << "once per placement, never on removal";
}

// --- HDR road -------------------------------------------------------------------

TEST(SpatialPlayView, HlgToneMappingPutsReferenceWhiteAtWhite) {
    const HlgToneMapper mapper;
    struct Case {
        const char* name;
        float r, g, b;
        int minimum, maximum;  // every channel
    };
    // The inputs are HLG signal values from 0 to 1. Black must come out as exactly 0, while the
    // greys have a band each, so the shape of the curve may change a little without breaking the
    // test.
    const Case cases[] = {
        {"black", 0, 0, 0, 0, 0},
        {"reference white (75 %)", 0.75f, 0.75f, 0.75f, 250, 255},
        {"peak white rolls off to white", 1, 1, 1, 254, 255},
        {"mid grey (50 %) stays mid", 0.5f, 0.5f, 0.5f, 120, 190},
        {"dark grey", 0.2f, 0.2f, 0.2f, 20, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bgr = mapper.mapPixel(c.r, c.g, c.b);
        for (const uint8_t channel : bgr) {
            EXPECT_GE(channel, c.minimum);
            EXPECT_LE(channel, c.maximum);
        }
        EXPECT_EQ(bgr[0], bgr[1]) << "greys stay grey";
        EXPECT_EQ(bgr[1], bgr[2]) << "greys stay grey";
    }
    // Brighter signal, brighter picture.
    int previous = -1;
    // Starting from -1 lets the first step pass with any byte. Equal neighbours are allowed
    // because values near white can land on the same byte, and one channel is enough since greys
    // have three equal ones.
    for (int step = 0; step <= 20; ++step) {
        const float signal = float(step) / 20;
        const int value = mapper.mapPixel(signal, signal, signal)[1];
        EXPECT_GE(value, previous) << signal;
        previous = value;
    }
    // A saturated BT.2020 red stays red, clipped into range rather than wrapped.
    const auto red = mapper.mapPixel(0.75f, 0, 0);
    EXPECT_GT(red[2], 200);
    EXPECT_LT(red[1], 30);
    EXPECT_LT(red[0], 30);
}

TEST(SpatialPlayView, HdrFramesOfEitherFormatAreShownToneMapped) {
    // The same HLG grey as 10-bit video-range YCbCr and as 8-bit R'G'B'.
    constexpr int kWidth = 8;
    constexpr int kHeight = 4;
    const float signal = 0.75f;
    PixelBufferRef ycbcr = PixelBuffer::create(PixelFormat::YUV420BiPlanar10, kWidth, kHeight);
    // Ten-bit video range puts black at 64 and white 876 steps above it, so 0.75 gives 64 + 657 =
    // 721. The shift by 6 moves the ten bits to the top of the 16-bit word, where this format
    // keeps them.
    const auto luma = uint16_t(std::lround(64 + signal * 876)) << 6;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            reinterpret_cast<uint16_t*>(ycbcr->row(0, y))[x] = uint16_t(luma);
    // The chroma plane has half the lines, and each line holds width / 2 pairs of Cb and Cr, which
    // is again kWidth values. 512 is the middle of the ten-bit range and means no colour.
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth; ++x)
            reinterpret_cast<uint16_t*>(ycbcr->row(1, y))[x] = uint16_t(512 << 6);
    // 191 is 0.75 * 255 = 191.25 rounded to a byte, so both sources carry the same grey.
    const PixelBufferRef bgra = solid(kWidth, kHeight, 191, 191, 191);

    SpatialPlayView view;
    for (const PixelBufferRef& source : {ycbcr, bgra}) {
        SCOPED_TRACE(fourCharCode(source->format()));
        view.renderHDRSampleBuffer(SampleBuffer::makeWithImage(source, SampleTiming{}), 2.0);
        EXPECT_EQ(view.playTime(), 2.0);
        const auto frame = view.takeNewestFrame();
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->isHDR);
        ASSERT_EQ(frame->buffer->format(), PixelFormat::BGRA32);
        ASSERT_EQ(frame->buffer->width(), kWidth);
        ASSERT_EQ(frame->buffer->height(), kHeight);
        const uint8_t* p = frame->buffer->row(0, 2) + 4 * 3;
        EXPECT_GE(p[0], 248);
        EXPECT_GE(p[1], 248);
        EXPECT_GE(p[2], 248);
        EXPECT_EQ(p[3], 255);
    }
    // An empty sample shows nothing.
    view.renderHDRSampleBuffer(nullptr, 3.0);
    EXPECT_FALSE(view.takeNewestFrame());
}

}  // namespace
