// The bubble menu and the shimmer as drawn: button sizes, separators,
// backing and arrow, taps; the shimmer's gradient in the content's shape.

#include "sheets/EditorBubbleMenu.h"
#include "ui/support/QmlScreen.h"
#include "theme/ThemeColor.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <algorithm>

namespace lumo {
namespace {

// Renders two QML components in small windows and compares item rectangles and grabbed pixels with
// what the C++ side or plain arithmetic predicts. The menu tests feed a view from an
// EditorBubbleMenu, follow its row from left to right, and then click to see which entry comes
// back. The shimmer tests splice a colour list into the QML, sample points inside and outside the
// content, and poll the running offset. Those need a renderer that can run shaders, so they look
// at the window's graphics API first and skip on the software one.
class BubbleMenuScreenTest : public ::testing::Test {
protected:
    // The view gets only a pointer, so the menu must outlive the screen. The tests declare the
    // menu first, and locals are destroyed in reverse order.
    std::unique_ptr<test::QmlScreen> show(EditorBubbleMenu* menu) {
        return std::make_unique<test::QmlScreen>(
            "    required property EditorBubbleMenu menu\n"
            "    EditorBubbleMenuView {\n"
            "        x: 40; y: 100\n"
            "        menu: parent.Window.window.menu\n"
            "    }\n",
            QSize(390, 400), QVariantMap{{QStringLiteral("menu"), QVariant::fromValue(menu)}});
    }
};

TEST_F(BubbleMenuScreenTest, ThreeEntriesDrawButtonsSeparatorsBackingAndArrow) {
    QList<BubbleMenuModel> received;
    const QList<BubbleMenuModel> entries{{QStringLiteral("Cut"), BubbleMenuAction::cut, QStringLiteral("cut_event")},
                                         {QStringLiteral("Copy"), BubbleMenuAction::copy, QStringLiteral("copy_event")},
                                         {QStringLiteral("Delete"), BubbleMenuAction::delete_, QStringLiteral("delete_event")}};
    EditorBubbleMenu menu(entries, [&received](const BubbleMenuModel& model) { received.append(model); });
    auto screen = show(&menu);
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    const QImage image = screen->grab(QStringLiteral("bubble-menu-three"));

    const QRectF row = test::QmlScreen::sceneRect(screen->find(QStringLiteral("bubbleMenuRow")));
    // The buttons' widths, and the two separators between them.
    EXPECT_DOUBLE_EQ(row.width(), menu.totalWidth() + 2);
    EXPECT_DOUBLE_EQ(row.height(), 48);
    // Running position of the next button's expected left edge, moved along by each button's real
    // right edge plus the separator.
    double left = row.left();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRectF button = test::QmlScreen::sceneRect(screen->find(QStringLiteral("bubbleMenuButton_%1").arg(i)));
        EXPECT_DOUBLE_EQ(button.width(), EditorBubbleMenu::itemWidth(entries[i]));
        EXPECT_DOUBLE_EQ(button.height(), 48);
        EXPECT_NEAR(button.left(), left, 0.001);
        // One point is added after the first two buttons only, which matches the + 2 in the row's
        // width above.
        left = button.right() + (i < 2 ? 1 : 0);
        // The caption is drawn in fill 4 inside its button.
        EXPECT_GT(test::countPixels(image, button.toRect(), ThemeColor::themeFill4(), 40), 8);
    }
    // Two separators: 1 x 8, centred on the row, in fill 4.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QQuickItem* separator = screen->find(QStringLiteral("bubbleMenuSeparator_%1").arg(i));
        ASSERT_NE(separator, nullptr);
        // Each entry has a separator item, the last one too; there it exists but stays hidden, so
        // this looks at visibility and not at absence.
        EXPECT_EQ(separator->isVisible(), i < 2);
        if (i < 2) {
            const QRectF rect = test::QmlScreen::sceneRect(separator);
            EXPECT_DOUBLE_EQ(rect.width(), 1);
            EXPECT_DOUBLE_EQ(rect.height(), 8);
            EXPECT_DOUBLE_EQ(rect.center().y(), row.center().y());
            // A line one point wide at a fractional place: the darkest pixel
            // across it is well below the backing.
            int darkest = 255;
            // A line at a fractional x spreads its ink over two neighbouring pixels, so no single
            // column can be relied on. The scan takes one extra pixel on either side and keeps the
            // lowest red value, which stands for brightness on this grey ground.
            for (int x = int(rect.left()) - 1; x <= int(rect.right()) + 1; ++x)
                darkest = std::min(darkest, image.pixelColor(x, int(rect.center().y())).red());
            EXPECT_LT(darkest, 160);
            // Three pixels to the left the plain backing, about 230, must be back; otherwise a
            // dark smear would pass as a separator.
            EXPECT_GT(image.pixelColor(int(rect.left()) - 3, int(rect.center().y())).red(), 220);
        }
    }
    // The backing: white at 90 % over the black window, corners rounded.
    const QColor backing(230, 230, 230);
    // White at 90 % over black is 255 x 0.9 = 229.5, hence 230 in each channel.
    EXPECT_TRUE(test::nearColor(image.pixelColor(int(row.left() + 4), int(row.center().y())), backing, 4));
    // The wide tolerance leaves room for a smoothed edge pixel at the rounded corner. The next
    // check, two pixels outside the row, is held to 4.
    EXPECT_TRUE(test::nearColor(image.pixelColor(int(row.left()), int(row.top())), Qt::black, 40));
    EXPECT_TRUE(test::nearColor(image.pixelColor(int(row.left()) - 2, int(row.center().y())), Qt::black, 4));

    // The arrow sits under the row, centred, and is drawn.
    const QRectF arrow = test::QmlScreen::sceneRect(screen->find(QStringLiteral("bubbleMenuArrow")));
    EXPECT_DOUBLE_EQ(arrow.top(), row.bottom());
    EXPECT_NEAR(arrow.center().x(), row.center().x(), 0.5);
    EXPECT_GT(arrow.width(), 0);
    EXPECT_GT(test::countPixels(image, arrow.toRect(), Qt::white, 30), 10);

    screen->click(screen->find(QStringLiteral("bubbleMenuButton_2")));
    ASSERT_EQ(received.size(), 1);
    // The whole entry is compared, so caption, action and event name must all belong to the button
    // that was clicked.
    EXPECT_EQ(received[0], entries[2]);
}

TEST_F(BubbleMenuScreenTest, EmptyAndSingleEntryMenus) {
    EditorBubbleMenu empty;
    auto screen = show(&empty);
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    // With no entries the row shrinks to width 0 and has no buttons, yet the arrow item still
    // exists.
    EXPECT_EQ(screen->find(QStringLiteral("bubbleMenuButton_0")), nullptr);
    EXPECT_DOUBLE_EQ(test::QmlScreen::sceneRect(screen->find(QStringLiteral("bubbleMenuRow"))).width(), 0);
    EXPECT_NE(screen->find(QStringLiteral("bubbleMenuArrow")), nullptr);

    // Entries added later appear; one entry has no separator.
    empty.addEntry(QStringLiteral("Paste"), static_cast<int>(BubbleMenuAction::paste), QStringLiteral("paste"));
    // The row is laid out again some time after the entry is added, so its width is polled rather
    // than read once.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] {
        return test::QmlScreen::sceneRect(screen->find(QStringLiteral("bubbleMenuRow"))).width() > 0;
    }));
    EXPECT_FALSE(screen->find(QStringLiteral("bubbleMenuSeparator_0"))->isVisible());
    EXPECT_DOUBLE_EQ(test::QmlScreen::sceneRect(screen->find(QStringLiteral("bubbleMenuRow"))).width(), empty.totalWidth());
    // Without a block, a tap changes nothing.
    screen->click(screen->find(QStringLiteral("bubbleMenuButton_0")));
    // This menu was built without a callback; the tap has to be harmless and leave the entry in
    // place.
    EXPECT_EQ(empty.count(), 1);
}

class ShimmerScreenTest : public ::testing::Test {
protected:
    // The argument is QML source, an array literal with its brackets and quotes, and is pasted in
    // as it stands. In window coordinates the bar covers x 20 to 320 and y 40 to 100, and the disc
    // has its centre at (80, 200) with radius 60.
    std::unique_ptr<test::QmlScreen> show(const QByteArray& colors) {
        return std::make_unique<test::QmlScreen>(
            "    ShiningOverlay {\n"
            "        objectName: \"shining\"\n"
            "        x: 20; y: 40\n"
            "        colors: " + colors + "\n"
            "        duration: 0.4\n"
            "        Rectangle { width: 300; height: 60; color: \"#FFFFFF\" }\n"
            "        Rectangle { y: 100; width: 120; height: 120; radius: 60; color: \"#FFFFFF\" }\n"
            "    }\n",
            QSize(390, 400));
    }

    // Qt Quick's software renderer does not draw shader effects. The answer comes from the
    // window's renderer, so the screen must have been shown first.
    static bool effectsAvailable(const test::QmlScreen& screen) {
        return screen.window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
    }
};

TEST_F(ShimmerScreenTest, OneColourFillsTheContentsShape) {
    auto screen = show("[\"#FF0000\"]");
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    if (!effectsAvailable(*screen))
        GTEST_SKIP() << "no shader-capable scene graph";
    const QImage image = screen->grab(QStringLiteral("shimmer-one-colour"));
    const QColor red(255, 0, 0);
    // Inside the bar and the disc: red, never the content's own white.
    EXPECT_TRUE(test::nearColor(image.pixelColor(170, 70), red, 6));
    // The centre of the disc: 20 + 60 across, and 40 + 100 + 60 down.
    EXPECT_TRUE(test::nearColor(image.pixelColor(80, 200), red, 6));
    EXPECT_EQ(test::countPixels(image, QRect(20, 40, 300, 180), Qt::white, 30), 0);
    // Outside the shape (the disc's corner box): the black window.
    EXPECT_TRUE(test::nearColor(image.pixelColor(24, 144), Qt::black, 6));
    // Right of the disc, which ends at x 140, and below the bar, which ends at y 100.
    EXPECT_TRUE(test::nearColor(image.pixelColor(200, 200), Qt::black, 6));
}

TEST_F(ShimmerScreenTest, GradientRunsAcrossAndTheCopyKeepsSliding) {
    auto screen = show("[\"#FF0000\", \"#0000FF\"]");
    ASSERT_TRUE(screen->ok()) << screen->errors().toStdString();
    if (!effectsAvailable(*screen))
        GTEST_SKIP() << "no shader-capable scene graph";
    const QImage image = screen->grab(QStringLiteral("shimmer-two-colours"));
    const QColor nearLeft = image.pixelColor(30, 70);
    const QColor nearRight = image.pixelColor(300, 70);
    // The samples lie 10 in from the bar's left end and 20 in from its right end, so bounds are
    // used instead of exact colours: the gradient has already begun to mix there.
    EXPECT_GT(nearLeft.red(), 200);
    EXPECT_LT(nearLeft.blue(), 60);
    EXPECT_GT(nearRight.blue(), 200);
    EXPECT_LT(nearRight.red(), 60);

    // The offset sweeps -2 .. +2 and starts again, in the same direction.
    QQuickItem* shining = screen->find(QStringLiteral("shining"));
    // Both start outside the range -2 to 2, so the first sample replaces them.
    double lowest = 10;
    double highest = -10;
    bool wrapped = false;
    double last = shining->property("shimmerOffset").toDouble();
    ASSERT_TRUE(test::QmlScreen::waitFor([&] {
        const double now = shining->property("shimmerOffset").toDouble();
        lowest = std::min(lowest, now);
        highest = std::max(highest, now);
        // Starting again drops the offset by about 4 between two samples, while a sweep that
        // turned round would come down in small steps. A fall of more than 1 tells them apart.
        if (now < last - 1.0)
            wrapped = true;
        last = now;
        // A restart alone is not enough: the sweep must also have been seen past 1, so that the
        // bounds below are tested on a real range.
        return wrapped && highest > 1.0;
    }));
    EXPECT_GE(lowest, -2.0);
    EXPECT_LE(highest, 2.0);
}

}  // namespace
}  // namespace lumo
