// Noise and glow drawn in a window.

#include "effects/NoiseView.h"
#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QQuickItem>

namespace lumo {
namespace {

// Loads small QML scenes into a test window, finds items by objectName, grabs the window and
// counts pixels of a given colour in chosen areas. Each test checks that the scene loaded before
// using its items. Whatever appears over time, such as grains or an animated outline, is waited
// for before the grab, since an early image would show an unfinished state.
TEST(EffectsScreen, NoiseBackgroundDrawsGrainsBehindItsContent) {
    test::QmlScreen screen(R"(
        NoiseBackground {
            anchors.fill: parent
            color: "white"
            grainSize: 2
            density: 0.05
            Rectangle { objectName: "card"; x: 100; y: 100; width: 100; height: 100; color: "#204080" }
        }
    )");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    // The scene above names no such item; NoiseBackground creates it itself, so this name is part
    // of what the test relies on.
    auto* noise = qobject_cast<NoiseView*>(screen.find(QStringLiteral("noiseLayer")));
    ASSERT_NE(noise, nullptr);
    // The count stays at zero until the layer has drawn, so the test polls for it.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return noise->drawnGrainCount() > 0; }));
    EXPECT_EQ(std::size_t(noise->drawnGrainCount()), noise->noise().grainCount(390, 844).value());
    const QImage image = screen.grab(QStringLiteral("noise-background"));
    // Grains show on the black window, never over the content.
    EXPECT_GT(test::countPixels(image, QRect(0, 300, 390, 300), Qt::white, 200), 200);
    // All 100 x 100 pixels must have the card's colour, so a single grain above the content fails
    // the check.
    EXPECT_EQ(test::countPixels(image, QRect(100, 100, 100, 100), QColor(0x20, 0x40, 0x80), 2), 100 * 100);
}

TEST(EffectsScreen, NoiseOfSizeZeroAndGlowOfBlankTextDrawNothing) {
    test::QmlScreen screen(R"(
        NoiseView { objectName: "noise"; anchors.fill: parent; grainSize: 0; color: "white" }
        GlowingText { objectName: "blank"; x: 20; y: 20; text: "   "; fontSize: 40; color: "white" }
        GlowingText { objectName: "empty"; x: 20; y: 120; text: ""; fontSize: 40; color: "white" }
    )");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    const QImage image = screen.grab(QStringLiteral("blank-effects"));
    // The items are white on a black window, so one stray pixel breaks the full count.
    EXPECT_EQ(test::countPixels(image, image.rect(), Qt::black, 0), image.width() * image.height());
    // Read after the grab, when the window has been rendered; before it, zero would prove little.
    EXPECT_EQ(qobject_cast<NoiseView*>(screen.find(QStringLiteral("noise")))->drawnGrainCount(), 0);
}

TEST(EffectsScreen, GlowingTextDrawsItsOutlineOn) {
    test::QmlScreen screen(R"(
        GlowingText {
            objectName: "glow"
            x: 20; y: 100
            text: "Lumo"
            fontName: "DejaVu Sans"
            fontSize: 80
            color: "#00FF88"
            animationDuration: 200
        }
        GlowingPath {
            objectName: "frame"
            x: 40; y: 400; width: 300; height: 200
            color: "#FF00FF"
            progress: 0.5
            shape: RoundedRectangleShape { cornerRadius: 20 }
        }
    )");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QQuickItem* glow = screen.find(QStringLiteral("glow"));
    ASSERT_NE(glow, nullptr);
    EXPECT_GT(glow->width(), 150);
    // The outline is drawn on over 200 ms. Only at a progress of 1 is it complete, so the grab has
    // to wait.
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return glow->property("animatedProgress").toDouble() == 1.0; }));
    const QImage image = screen.grab(QStringLiteral("glowing-text"));
    const QRect textArea = test::QmlScreen::sceneRect(glow).toRect();
    EXPECT_GT(test::countPixels(image, textArea, QColor(0x00, 0xFF, 0x88), 60), 200);

    // Half the frame's outline: from the top-left corner clockwise to the
    // bottom-right one; the left side stays dark.
    EXPECT_GT(test::countPixels(image, QRect(200, 395, 100, 10), QColor(0xFF, 0x00, 0xFF), 80), 20);
    EXPECT_GT(test::countPixels(image, QRect(335, 450, 10, 100), QColor(0xFF, 0x00, 0xFF), 80), 20);
    EXPECT_EQ(test::countPixels(image, QRect(30, 450, 20, 100), QColor(0xFF, 0x00, 0xFF), 80), 0);
}

}  // namespace
}  // namespace lumo
