// The stereo badge beside the duration readout, drawn: a 30-point disc,
// red with a white headset while recording, white with a black one
// otherwise; transparent, it keeps its place.

#include "camera-ui/support/CameraScreen.h"

#include <gtest/gtest.h>

#include <QQuickItem>

namespace lumo {
namespace {

TEST(CameraRecordIndicatorScreen, ColoursAndSizeFollowTheRecording) {
    struct Case {
        bool recording;
        QColor disc;
        QColor symbol;
    };
    for (const Case& c : {Case{false, Qt::white, Qt::black}, Case{true, Qt::red, Qt::white}}) {
        SCOPED_TRACE(c.recording ? "recording" : "idle");
        test::CameraScreen screen(QByteArray(R"(
            property bool recording: false
            Row {
                CameraRecordIndicator { objectName: "indicator"; isRecording: recording }
                CameraRecordIndicator { objectName: "hidden"; isRecording: recording; opacity: 0 }
                Rectangle { objectName: "after"; width: 10; height: 30; color: "blue" }
            }
        )"),
                                  QSize(100, 40));
        ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
        screen.window()->setProperty("recording", c.recording);
        const QImage image = screen.grab(QStringLiteral("record-indicator-%1").arg(c.recording ? "on" : "off"));
        QQuickItem* indicator = screen.find(QStringLiteral("indicator"));
        const QRectF rect = test::QmlScreen::sceneRect(indicator);
        EXPECT_EQ(rect.size(), QSizeF(30, 30));
        // A disc: its colour inside the circle (away from the symbol), black
        // (the window) in the corners.
        for (const QPoint point : {QPoint(15, 3), QPoint(3, 15), QPoint(26, 15), QPoint(15, 26)})
            EXPECT_TRUE(test::nearColor(image.pixelColor(point), c.disc, 40)) << point.x() << "," << point.y();
        for (const QPoint point : {QPoint(0, 0), QPoint(29, 0), QPoint(0, 29), QPoint(29, 29)})
            EXPECT_TRUE(test::nearColor(image.pixelColor(point), Qt::black, 40)) << point.x() << "," << point.y();
        // The headset in the middle, in the symbol's colour.
        EXPECT_GT(test::countPixels(image, QRect(7, 7, 16, 16), c.symbol, 40), 12);
        // Transparent: nothing drawn, the place kept.
        EXPECT_EQ(test::countPixels(image, QRect(30, 0, 30, 30), Qt::black, 0), 900);
        EXPECT_EQ(test::QmlScreen::sceneRect(screen.find(QStringLiteral("after"))).left(), 60);
    }
}

}  // namespace
}  // namespace lumo
