// Design-system views in a window: PDF images, symbols, the material blur,
// and the token singleton as QML reads it.

#include "ui/support/QmlScreen.h"

#include <gtest/gtest.h>

#include <QQuickItem>

namespace lumo {
namespace {

// The items sit at fixed, separate places, so each check can read its own area of one grabbed
// picture by plain coordinates.
TEST(DesignSystemScreen, ImagesSymbolsAndTokensAsQmlShowsThem) {
    test::QmlScreen screen(R"(
        DesignImage { objectName: "placeholder"; x: 0; y: 0; width: 160; height: 120; name: "spePlaceholder" }
        SymbolIcon { objectName: "camera"; x: 200; y: 0; width: 56; height: 56; name: "camera"; color: DesignSystem.yellowDark }
        SymbolIcon { objectName: "unknown"; x: 300; y: 0; width: 56; height: 56; name: "no.such.symbol"; color: "white" }
        Rectangle { objectName: "plain"; x: 0; y: 200; width: 100; height: 100; color: DesignSystem.darkTranslucent70 }
        MaterialBlur {
            x: 200; y: 200; width: 100; height: 100
            Rectangle { anchors.fill: parent; color: DesignSystem.darkTranslucent70 }
        }
        Text { objectName: "headline"; y: 400; text: "Headline"; color: "white"; font: DesignSystem.headline }
    )");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    const QImage image = screen.grab(QStringLiteral("design-system"));

    QQuickItem* placeholder = screen.find(QStringLiteral("placeholder"));
    EXPECT_EQ(placeholder->implicitWidth(), 160);
    EXPECT_EQ(placeholder->implicitHeight(), 120);
    // The image is drawn at the window's origin in its natural size, so (44, 60) falls in the blue
    // left disc and (116, 60) in the red right one.
    EXPECT_GT(image.pixelColor(44, 60).blue(), 220);
    EXPECT_GT(image.pixelColor(116, 60).red(), 220);

    // A minimum count of pixels near yellowDark shows that the symbol was drawn in the requested
    // colour without fixing its exact outline.
    EXPECT_GT(test::countPixels(image, QRect(200, 0, 56, 56), QColor(0xFF, 0xD6, 0x0A), 10), 400);
    // An unknown symbol name falls back to the question mark, still in the item's own colour.
    EXPECT_EQ(screen.find(QStringLiteral("unknown"))->property("drawnName").toString(), QStringLiteral("questionmark.square"));
    EXPECT_GT(test::countPixels(image, QRect(300, 0, 56, 56), Qt::white, 10), 200);

    // The material blur leaves its content exactly as it is.
    EXPECT_EQ(image.copy(0, 200, 100, 100), image.copy(200, 200, 100, 100));
    // The point is the middle of the plain rectangle. 0x25 is 37, and 37 * 0.7 = 25.9, which
    // rounds to 26 or 0x1A; the tolerance of 2 leaves room for blending.
    const QColor translucent = image.pixelColor(50, 250);
    EXPECT_TRUE(test::nearColor(translucent, QColor(0x1A, 0x1A, 0x1A), 2));  // #252525 at 0.7 over black

    QQuickItem* headline = screen.find(QStringLiteral("headline"));
    // Reading the font back from the Text item shows that size and weight survive the passage
    // through the QML binding.
    const QFont font = headline->property("font").value<QFont>();
    EXPECT_EQ(font.pixelSize(), 17);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
}

}  // namespace
}  // namespace lumo
