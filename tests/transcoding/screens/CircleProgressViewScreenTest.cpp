/*
 * Renders four progress circles side by side in a real QML scene and judges them by counting
 * coloured pixels. Each circle is bound to a task model prepared in C++, so the path from model
 * through QML to screen is covered. The test waits for the animated arc to settle and for frames
 * to be drawn before it takes the one image that all the counts read.
 */
#include "screens/CircleProgressState.h"
#include "task/TranscodingTaskModel.h"
#include "ui/support/QmlScreen.h"
#include "transcoding/support/FrameWait.h"

#include <gtest/gtest.h>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

// A statically linked QML plugin has to be referenced like this, or the linker may drop it and the
// import in the scene would fail.
Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)

namespace lumo {
namespace {

std::shared_ptr<ImageInfoModel> photo() {
    auto model = std::make_shared<ImageInfoModel>(Image3DFormat::fsbs, ImageCompressFormat::jpg);
    model->setResolutionDetail(QSizeF(1920, 1080));
    return model;
}

// Pixels of a rectangle that a test predicate accepts.
int count(const QImage& image, const QRect& rect, const std::function<bool(QColor)>& accept) {
    int n = 0;
    // QRect's bottom() and right() are the last pixels inside, hence the <=. A rectangle at 10
    // with height 20 covers rows 10 to 29.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += accept(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}
// The limits of blue, green, red and gray do not overlap, so no pixel counts for two of them. They
// start well below full brightness, so dimmer edge pixels count as well.
bool blue(QColor c) { return c.blue() > 80 && c.red() < 60 && c.green() < 60; }
bool green(QColor c) { return c.green() > 50 && c.red() < 40 && c.blue() < 40; }
bool red(QColor c) { return c.red() > 90 && c.green() < 50 && c.blue() < 50; }
// Gray means nearly equal channels: (50, 55, 45) passes, (50, 50, 90) does not.
bool gray(QColor c) {
    return c.red() > 40 && std::abs(c.red() - c.green()) < 12 && std::abs(c.red() - c.blue()) < 12;
}
bool anyInk(QColor c) { return c.red() > 30 || c.green() > 30 || c.blue() > 30; }

// Four tasks of a batch on black: waiting, at 40 %, finished and failed.
TEST(CircleProgressViewScreenTest, RingsShowEachTasksState) {
    TranscodingTaskModel waiting(photo(), SettingsModel());
    TranscodingTaskModel running(photo(), SettingsModel());
    TranscodingTaskModel finished(photo(), SettingsModel());
    TranscodingTaskModel failed(photo(), SettingsModel());
    running.setStatus(TranscodingStatus::transcoding);
    running.setProgress(0.4f);
    finished.setStatus(TranscodingStatus::success);
    // Progress is set to a partial 0.6 before the failure, so there is a ring that the cross has
    // to replace.
    failed.setProgress(0.6f);
    failed.setStatus(TranscodingStatus::failed);

    // The scene gets plain pointers to the models. They are declared before the screen, so they
    // are destroyed after it.
    test::QmlScreen screen(R"(
    Rectangle { anchors.fill: parent; color: "black" }
    required property var waiting
    required property var running
    required property var finished
    required property var failed
    CircleProgressView { objectName: "waiting"; x: 10; y: 10; task: waiting }
    CircleProgressView { objectName: "running"; x: 40; y: 10; task: running }
    CircleProgressView { objectName: "finished"; x: 70; y: 10; task: finished }
    CircleProgressView { objectName: "failed"; x: 100; y: 10; task: failed }
)",
                           QSize(130, 40),
                           {{"waiting", QVariant::fromValue<QObject*>(&waiting)},
                            {"running", QVariant::fromValue<QObject*>(&running)},
                            {"finished", QVariant::fromValue<QObject*>(&finished)},
                            {"failed", QVariant::fromValue<QObject*>(&failed)}},
                           "import Lumo.Transcoding");
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    // The arc's growth is animated: let it settle where it ends, and reach the screen.
    ASSERT_TRUE(test::QmlScreen::waitFor(
        [&] {
            // The target comes from the same function because 0.4f widened to double is not
            // exactly 0.4, and this comparison is exact.
            return screen.find("running")->property("arcFraction").toDouble() == CircleProgressState::arcFraction(0.4f);
        },
        test::kHangMs));
    // The property can reach its end value before a frame showing it has been drawn.
    ASSERT_TRUE(test::waitForFrames(screen.window()));
    const QImage image = screen.grab(QStringLiteral("transcoding_rings"));

    const QRect waitingRect(10, 10, 20, 20), runningRect(40, 10, 20, 20), finishedRect(70, 10, 20, 20),
        failedRect(100, 10, 20, 20);
    // A waiting task shows nothing at all, not even the gray track.
    EXPECT_EQ(count(image, waitingRect, anyInk), 0);

    // A blue arc from twelve o'clock clockwise, past three: only on the right
    // half; the gray track shows on the left.
    EXPECT_GT(count(image, QRect(51, 10, 9, 20), blue), 4);
    // 0.4 of 360 degrees is 144, which ends before six o'clock, so the left half stays free of
    // blue. The halves are columns 40 to 48 and 51 to 59; the two middle columns are left out
    // because the arc starts there.
    EXPECT_EQ(count(image, QRect(40, 10, 9, 20), blue), 0);
    EXPECT_GT(count(image, QRect(40, 10, 9, 20), gray), 4);

    EXPECT_GT(count(image, finishedRect, green), 10);
    // Counts are never negative, so a sum of zero means both are zero.
    EXPECT_EQ(count(image, finishedRect, red) + count(image, finishedRect, blue), 0);
    // The cross replaces the partial ring.
    EXPECT_GT(count(image, failedRect, red), 10);
    EXPECT_EQ(count(image, failedRect, blue) + count(image, failedRect, gray), 0);
    EXPECT_EQ(count(image, runningRect, green) + count(image, runningRect, red), 0);
}

}  // namespace
}  // namespace lumo
