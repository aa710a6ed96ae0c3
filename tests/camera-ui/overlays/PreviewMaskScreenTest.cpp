// The mask over a white preview: black around a turned window, the hint
// turned with it, for the two diagonal pairs.

#include "camera-ui/support/CameraScreen.h"
#include "camera-ui/support/DeviceProfile.h"
#include "compatibility/CameraCompatibility.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// Runs from device identifier to pixels: the identifier gives the lens angle, the angle turns the
// overlay, and the grabbed image is checked.
TEST(PreviewMaskScreen, TurnedWindowForTheDiagonalPairs) {
    struct Case {
        const char* device;
        double angle;
        double hint;
    };
    for (const Case& c : {Case{"iPhone15,4", 135, -45}, Case{"iPhone14,2", 26, 26}}) {
        SCOPED_TRACE(c.device);
        // Has to exist before the lens angle is asked for, since that static call takes no device
        // argument. It lasts for one pass of the loop.
        test::DeviceProfile device(c.device);
        const double lensAngle = CameraCompatibility::lensAngleDegree();
        EXPECT_EQ(lensAngle, c.angle);
        test::CameraScreen screen(R"(
            required property real lensAngle
            Rectangle { anchors.fill: parent; color: "white" }
            PreviewMaskOverlay { objectName: "mask"; anchors.fill: parent; rotateDegree: lensAngle }
        )", QSize(520, 390), {{"lensAngle", lensAngle}});
        ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
        // The comma in the identifier becomes an underscore to keep it out of the image's name.
        const QImage image =
            screen.grab(QStringLiteral("preview-mask-%1").arg(QString::fromLatin1(c.device).replace(',', '_')));
        // 135 and -45 differ by half a turn, so the hint stays parallel to the window's edge
        // without being upside down.
        EXPECT_EQ(screen.find(QStringLiteral("maskHint"))->rotation(), c.hint);
        // Centre open, corners black.
        EXPECT_TRUE(test::nearColor(image.pixelColor(260, 195), Qt::white));
        for (const QPoint corner : {QPoint(2, 2), QPoint(517, 2), QPoint(2, 387), QPoint(517, 387)})
            EXPECT_TRUE(test::nearColor(image.pixelColor(corner), Qt::black)) << corner.x() << "," << corner.y();
        // Along the turned diagonal the window reaches further than across it.
        const double radians = (c.angle + 45) * M_PI / 180;
        const double side = screen.find(QStringLiteral("previewMask"))->property("windowSide").toDouble();
        // From the centre, a square reaches 0.5 of its side towards an edge and about 0.71 towards
        // a corner, so 0.6 is inside only near a corner. At 135 degrees the side is about 275.8
        // and the point lands near (95, 195). An unturned square of that side would end at about x
        // = 122 and leave the point black.
        const QPointF along(260 + std::cos(radians) * side * 0.6, 195 + std::sin(radians) * side * 0.6);
        EXPECT_TRUE(test::nearColor(image.pixelColor(along.toPoint()), Qt::white));
        // The yellow hint sits above the window.
        EXPECT_GT(test::countPixels(image, image.rect(), QColor(Qt::yellow), 40), 50);
    }
}

TEST(GridOverlayScreen, ThirdsOverThePreview) {
    test::CameraScreen screen(R"(
        GridOverlay { anchors.fill: parent }
    )", QSize(390, 520));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    const QImage image = screen.grab(QStringLiteral("grid"));
    // The first vertical line is at 390 / 3 = 130 and the first horizontal one at 520 / 3 = 173.3.
    // The last point, (65, 86), is the middle of the top left cell and has to stay dark.
    EXPECT_GT(image.pixelColor(130, 50).lightness(), 60);
    EXPECT_GT(image.pixelColor(50, 173).lightness(), 60);
    EXPECT_LT(image.pixelColor(65, 86).lightness(), 10);
}

}  // namespace
}  // namespace lumo
