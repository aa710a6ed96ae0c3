// The render view's screen item, drawn offscreen under a display: frames are
// aspect-fitted and centred, half a turn turns them, the QML element loads,
// and a movie played by the reader shows up in the window frame by frame.

#include "codec/PixelTransferSession.h"
#include "playback/SpatialPlayView.h"
#include "quick/SpatialPlayViewItem.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"
#include "playback/VideoRead.h"
#include "engine/playback/VideoReadTestMovie.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// Links the statically built QML plugin into the test binary. The QML source in the element test
// finds its Lumo.Engine import through it.
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)

namespace {

using namespace lumo;

// Dark grey rather than black, so bare window can be told from the black frame that is handed over
// first: the two are 32 apart in each channel, well over the tolerance of near().
const QColor kBackground(32, 32, 32);

struct Quadrants {
    QColor topLeft{255, 0, 0};
    QColor topRight{0, 255, 0};
    QColor bottomLeft{0, 0, 255};
    QColor bottomRight{255, 255, 255};
};

// The halves come from integer division, so an odd size would give the right and bottom quadrants
// the extra column or row. The default colours differ in every corner, which makes a mirrored or
// turned picture show up.
PixelBufferRef quadrantFrame(int width, int height, const Quadrants& colours) {
    PixelBufferRef buffer = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor& c = y < height / 2 ? (x < width / 2 ? colours.topLeft : colours.topRight)
                                             : (x < width / 2 ? colours.bottomLeft : colours.bottomRight);
            uint8_t* p = buffer->row(0, y) + size_t(x) * 4;
            // BGRA32 keeps blue in the lowest byte, then green, red and alpha.
            p[0] = uint8_t(c.blue());
            p[1] = uint8_t(c.green());
            p[2] = uint8_t(c.red());
            p[3] = 255;
        }
    return buffer;
}

// The same frame in 8-bit 4:2:0, as a two-view movie's reader hands it to a
// screen that draws 4:2:0.
PixelBufferRef in420(const PixelBufferRef& bgra) {
    PixelBufferRef frame = PixelBuffer::create(PixelFormat::YUV420BiPlanar8, bgra->width(), bgra->height());
    // The tag goes on before the transfer, so it is in place for the conversion as well as for
    // whoever draws the frame afterwards.
    frame->attachments().yCbCrMatrix = YCbCrMatrix::BT709;
    PixelTransferSession transfer;
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one. On failure the frame is still handed back and the test goes on.
    EXPECT_TRUE(transfer.transferImage(*bgra, *frame).ok());
    return frame;
}

// Four equal quadrants make one flat colour, so halving the chroma for 4:2:0 has no edge to blur
// and any point of the picture can be compared.
PixelBufferRef solidFrame(int width, int height, const QColor& colour, bool yuv) {
    PixelBufferRef frame = quadrantFrame(width, height, Quadrants{colour, colour, colour, colour});
    return yuv ? in420(frame) : frame;
}

// A window holding one item that fills it.
struct Stage {
    // The item is a child of the window's content item and is not deleted here. It gets its size
    // by hand, since nothing binds it to the window: a test that resizes the window has to resize
    // the item too.
    Stage(int width, int height) {
        window.setColor(kBackground);
        window.resize(width, height);
        item = new SpatialPlayViewItem(window.contentItem());
        item->setSize(QSizeF(width, height));
        window.show();
    }
    // The count is the item's running total, so a test that draws several frames passes 1, 2, 3
    // and so on. The wait keeps the event loop turning and ends as soon as the total is reached,
    // or gives false after kHangMs.
    bool waitForFrames(int count) {
        return QTest::qWaitFor([&] { return item->framesShown() >= count; }, test::kHangMs);
    }
    // Pending events are handled first, so the picture reflects what has been queued up to now.
    // The fixed 32-bit format matters to identifyIn, which reads the image as raw bytes, four to a
    // pixel.
    QImage grab() {
        QCoreApplication::processEvents();
        return window.grabWindow().convertToFormat(QImage::Format_RGB32);
    }

    QQuickWindow window;
    SpatialPlayViewItem* item = nullptr;
};

// Compares channel by channel. The tolerance of 8 leaves room for the rounding of a trip through
// 4:2:0 and back, while the colours used in these tests lie much further apart.
bool near(const QColor& a, const QColor& b, int tolerance = 8) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(const QColor& c) {
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue());
}

// Runs the same three layouts in BGRA and in 4:2:0, as the two kinds must land on the same pixels.
// Each case gets a stage of its own, so its frame count starts at zero.
TEST(SpatialPlayViewItem, DrawsTheNewestFrameFittedCentredAndTurned) {
    struct Case {
        const char* name;
        QSize window;
        QSize frame;
        QRect viewport;  // where the frame must land
        bool halfTurn;
        bool yuv;  // the frame comes in 4:2:0 and goes through the video output
    };
    // The viewports follow from the smaller of the two scales. A 320 x 240 frame in 400 x 400 may
    // grow by 1.25 across and 1.67 down; 1.25 gives 400 x 300, and the 100 rows left over put it
    // at y = 50. A 200 x 200 frame in 400 x 200 keeps its size and sits at x = 100.
    const Case cases[] = {
        {"letterboxed", {400, 400}, {320, 240}, {0, 50, 400, 300}, false, false},
        {"pillarboxed", {400, 200}, {200, 200}, {100, 0, 200, 200}, false, false},
        {"half a turn", {400, 400}, {320, 240}, {0, 50, 400, 300}, true, false},
        {"letterboxed, 4:2:0", {400, 400}, {320, 240}, {0, 50, 400, 300}, false, true},
        {"pillarboxed, 4:2:0", {400, 200}, {200, 200}, {100, 0, 200, 200}, false, true},
        {"half a turn, 4:2:0", {400, 400}, {320, 240}, {0, 50, 400, 300}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage(c.window.width(), c.window.height());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage.window, test::kHangMs));
        const std::shared_ptr<SpatialPlayView>& view = stage.item->playView();
        // This takes the size of the picture, not of the window; the window's share comes from the
        // item's own size.
        view->refreshViewport(Size{double(c.frame.width()), double(c.frame.height())});
        view->refreshDegrees(c.halfTurn ? 180 : 0);
        // An older frame first: only the newest is drawn.
        view->renderPixelBuffer(solidFrame(c.frame.width(), c.frame.height(), Qt::black, c.yuv), 0);
        const Quadrants colours;
        const PixelBufferRef frame = quadrantFrame(c.frame.width(), c.frame.height(), colours);
        view->renderPixelBuffer(c.yuv ? in420(frame) : frame, 0.5);
        // One drawn frame is enough although two were handed over, because the test does not run
        // the event loop between the two calls. A black picture here would mean the older frame
        // was the one drawn.
        ASSERT_TRUE(stage.waitForFrames(1));
        const QImage image = stage.grab();
        // The points below are in window coordinates, so the grabbed image must have one pixel per
        // window unit.
        ASSERT_EQ(image.size(), c.window);

        // The sample points are the middles of the quadrants, far from the edges where scaling
        // blends two colours. For the letterboxed case they are (100, 125), (300, 125), (100, 275)
        // and (300, 275).
        const QRect& v = c.viewport;
        const QPoint topLeft(v.x() + v.width() / 4, v.y() + v.height() / 4);
        const QPoint topRight(v.x() + v.width() * 3 / 4, v.y() + v.height() / 4);
        const QPoint bottomLeft(v.x() + v.width() / 4, v.y() + v.height() * 3 / 4);
        const QPoint bottomRight(v.x() + v.width() * 3 / 4, v.y() + v.height() * 3 / 4);
        // Half a turn swaps diagonal corners: the white bottom right quadrant shows at the top
        // left. A mere flip would exchange neighbours instead and fail here.
        const std::pair<QPoint, QColor> expected[] = {
            {topLeft, c.halfTurn ? colours.bottomRight : colours.topLeft},
            {topRight, c.halfTurn ? colours.bottomLeft : colours.topRight},
            {bottomLeft, c.halfTurn ? colours.topRight : colours.bottomLeft},
            {bottomRight, c.halfTurn ? colours.topLeft : colours.bottomRight},
        };
        for (const auto& [point, colour] : expected) {
            const QColor seen = image.pixelColor(point);
            EXPECT_TRUE(near(seen, colour)) << "at " << point.x() << "," << point.y() << ": " << describe(seen)
                                            << " instead of " << describe(colour);
        }
        // Outside the viewport: the window's own colour.
        for (const QPoint& outside : {QPoint(v.x() - 3, v.y() + v.height() / 2), QPoint(v.x() + v.width() / 2, v.y() - 3),
                                      QPoint(v.right() + 3, v.y() + v.height() / 2),
                                      QPoint(v.x() + v.width() / 2, v.bottom() + 3)}) {
            // A viewport that spans the window has no bar on that side. Letterboxed, the left and
            // right points fall at x = -3 and x = 402 and are skipped, which leaves (200, 47) and
            // (200, 352) to check.
            if (!image.rect().contains(outside))
                continue;
            EXPECT_TRUE(near(image.pixelColor(outside), kBackground)) << "at " << outside.x() << "," << outside.y();
        }
        // Just inside each edge: the picture reaches it.
        EXPECT_TRUE(near(image.pixelColor(v.x() + 2, v.y() + 2), expected[0].second));
        // QRect's right() and bottom() are the last column and row inside, 399 and 349 when
        // letterboxed, so this looks at (397, 347).
        EXPECT_TRUE(near(image.pixelColor(v.right() - 2, v.bottom() - 2), expected[3].second));
    }
}

TEST(SpatialPlayViewItem, ShowsWhicheverKindOfFrameCameLast) {
    Stage stage(200, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage.window, test::kHangMs));
    const std::shared_ptr<SpatialPlayView>& view = stage.item->playView();
    EXPECT_TRUE(view->takesYCbCrFrames()) << "the screen converts 4:2:0 itself";
    view->refreshViewport(Size{200, 100});
    // The kinds alternate, so each step after the first switches from one to the other, and no
    // colour repeats, so a picture left over from the step before is noticed.
    const std::pair<QColor, bool> frames[] = {
        {QColor(255, 0, 0), true}, {QColor(0, 255, 0), false}, {QColor(0, 0, 255), true}, {QColor(255, 255, 255), false}};
    int count = 0;
    for (const auto& [colour, yuv] : frames) {
        SCOPED_TRACE(describe(colour) + (yuv ? " in 4:2:0" : " in BGRA"));
        view->renderPixelBuffer(solidFrame(200, 100, colour, yuv), 0);
        ASSERT_TRUE(stage.waitForFrames(++count));
        const QImage image = stage.grab();
        // The frame has the window's own shape and leaves no bars, so points near two opposite
        // corners must show its colour just as the middle does.
        for (const QPoint& point : {QPoint(5, 5), QPoint(100, 50), QPoint(194, 94)})
            EXPECT_TRUE(near(image.pixelColor(point), colour))
                << "at " << point.x() << "," << point.y() << ": " << describe(image.pixelColor(point));
    }
}

TEST(SpatialPlayViewItem, IsAQmlElementThatTellsTheViewItWasPlaced) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The size is set in the QML source and is checked again below as the drawable size. An import
    // or type that does not resolve makes create() return null, and errorString() then says why.
    component.setData("import QtQuick\nimport Lumo.Engine\nSpatialPlayViewItem { width: 100; height: 50 }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* item = qobject_cast<SpatialPlayViewItem*>(object.get());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->playView());

    int shown = 0;
    // The callback is registered before the item has a window, so the count covers the very first
    // placement.
    item->playView()->didDisplayerWindow([&] { ++shown; });
    QQuickWindow window;
    window.resize(200, 100);
    // No event loop runs between this call and the check, so the callback has to come from within
    // setParentItem itself, and once.
    item->setParentItem(window.contentItem());
    EXPECT_EQ(shown, 1);
    // The item's 100 x 50 counts here, not the window's 200 x 100.
    EXPECT_EQ(item->playView()->drawableSize(), (Size{100, 50})) << "the view knows its drawable size";
    item->setParentItem(nullptr);
    EXPECT_EQ(shown, 1) << "leaving the window calls nothing";
}

// Gives the reader the view it is to draw into. The view is shared, so it stays alive as long as
// the delegate does.
class TestDelegate final : public VideoReadDelegate {
public:
    explicit TestDelegate(std::shared_ptr<SpatialPlayView> view) : m_view(std::move(view)) {}
    std::shared_ptr<SpatialPlayView> spatialPlayView() override { return m_view; }

private:
    std::shared_ptr<SpatialPlayView> m_view;
};

// Cuts a region out of the grabbed window, brings it to the given size and has the test pattern
// read from it. The result tells which eye's pattern it is and which frame number it carries.
test::SyntheticStereoCamera::Identity identifyIn(const QImage& image, QRect region, int width, int height) {
    const auto pixels = test::regionAtSize(image.constBits(), size_t(image.bytesPerLine()), region.x(), region.y(),
                                           region.width(), region.height(), width, height);
    return test::SyntheticStereoCamera::identify(pixels.data(), width, height, size_t(width) * 4);
}

// Follows a recorded movie all the way from file through reader and view to the window's pixels,
// at loading, after a seek and after a resize. The pattern painted into the movie names eye and
// frame, so the picture itself tells what is on screen.
TEST(SpatialPlayViewItem, ShowsTheMoviePlayedIntoIt) {
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    test::TemporaryDirectory directory;
    const std::string path = directory.file("stereo.MOV");
    test::PlaybackMovieOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.frames = 15;
    ASSERT_EQ(test::recordPlaybackMovie(path, options), "");
    const auto patterns = test::patternOfEyes(path);
    ASSERT_EQ(patterns.size(), 2u);

    // The full side-by-side pair fills a window of its own shape.
    Stage stage(kWidth * 2, kHeight);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage.window, test::kHangMs));
    TestDelegate delegate(stage.item->playView());
    // Declared after the stage and the delegate, so this reference to the reader goes before they
    // do. The delegate is passed as a plain pointer and must still exist while the reader uses it.
    auto reader = std::make_shared<VideoRead>();
    reader->setDelegate(&delegate);
    VideoRequest request;
    request.asset = Asset::assetWithPath(path);
    request.HSBSCode = 2;
    ASSERT_TRUE(reader->loadVideoWithRequest(request));
    EXPECT_TRUE(reader->isYCbCrDisplay()) << "the frames stay in 4:2:0 up to the screen";
    ASSERT_TRUE(stage.waitForFrames(1));
    // The window's first size asks the reader, a moment later, to draw the
    // frame at the play time again; let that redraw pass before seeking, or
    // it may land after the seek and show frame 0 once more.
    const uint64_t loaded = stage.item->playView()->frameSerial();
    (void)QTest::qWaitFor([&] { return stage.item->playView()->frameSerial() > loaded; }, 500);

    // Each eye takes one 320 x 240 half of the window at its own size. Both must carry the same
    // frame number, and the eye patterns must match what the file itself holds for left and right.
    auto check = [&](int expectedFrame) {
        const QImage image = stage.grab();
        const auto left = identifyIn(image, QRect(0, 0, kWidth, kHeight), kWidth, kHeight);
        const auto right = identifyIn(image, QRect(kWidth, 0, kWidth, kHeight), kWidth, kHeight);
        EXPECT_EQ(left.eye, patterns.at(StereoView::Left));
        EXPECT_EQ(right.eye, patterns.at(StereoView::Right));
        EXPECT_EQ(left.frame, expectedFrame);
        EXPECT_EQ(right.frame, expectedFrame);
    };
    check(0);

    // Ten frames at 30 a second, so the picture expected next is frame 10 of the 15 recorded.
    reader->seekVideoTime(10.0 / 30);
    ASSERT_TRUE(stage.waitForFrames(2));
    check(10);

    // A new size redraws the frame at the play time, fitted anew.
    const uint64_t before = stage.item->playView()->frameSerial();
    stage.window.resize(kWidth * 2, kHeight * 2);
    // The item does not follow the window by itself; without this line it would keep its old size
    // and there would be nothing to redraw.
    stage.item->setSize(QSizeF(kWidth * 2, kHeight * 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stage.item->playView()->frameSerial() > before; }, test::kHangMs))
        << "the reader was not asked to redraw";
    ASSERT_TRUE(stage.waitForFrames(3));
    const QImage image = stage.grab();
    ASSERT_EQ(image.size(), QSize(kWidth * 2, kHeight * 2));
    // The pair is 640 x 240 and fits the 640 x 480 window without scaling. Centred, it leaves 120
    // rows above and below, so the left eye starts at y = 120 and the point at y = 60 checked
    // below lies in the bar.
    const QRect leftEye(0, kHeight / 2, kWidth, kHeight);
    EXPECT_EQ(identifyIn(image, leftEye, kWidth, kHeight).frame, 10);
    EXPECT_TRUE(near(image.pixelColor(kWidth, kHeight / 4), kBackground)) << "letterbox above the pair";

    // Stopped while the stage and the delegate it draws through still exist.
    reader->stopReader();
}

}  // namespace
