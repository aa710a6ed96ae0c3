// The mode switcher drawn: a row 60 high of equally wide items on a phone,
// plates in a column on a tablet, and no taps while it is hidden.

#include "camera-ui/support/CameraScreen.h"
#include "camera-ui/support/DeviceProfile.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

// QML body shared by the tests below. The info arrives as a required initial property, and the
// update signal is counted in a root property that the tests read through the window. The tablet
// test swaps the text "tablet: false", so that spelling has to stay as it is and occur once.
const QByteArray kSwitcher = QByteArray(R"(
    required property QtObject info
    property bool tablet: false
    property int updates: 0
    CameraModeSwitcher {
        objectName: "switcher"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 20
        iPad: tablet
        cameraInfo: info
        onUpdateCameraSettings: updates++
    }
)");

TEST(CameraModeSwitcherScreen, PhoneRowOfEqualItems) {
    test::DeviceProfile device("iPhone16,2");
    CameraInfoModel info{SettingsModel{}};
    // Video at 1080p and 60 FPS is a valid state, so the later tap on photo has a rate to lower.
    info.setMode(CameraMode::video);
    info.setRecordResolution(CameraResolution::res_1080);
    info.setFps(CameraFPS::fps_60);
    test::CameraScreen screen(kSwitcher, QSize(390, 120), {{"info", QVariant::fromValue<QObject*>(&info)}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    const QImage image = screen.grab(QStringLiteral("mode-switcher-phone"));

    EXPECT_EQ(test::QmlScreen::sceneRect(screen.find(QStringLiteral("switcher"))).height(), 60);
    const QList<QQuickItem*> items = screen.findAll(QStringLiteral("modeItem"));
    ASSERT_EQ(items.size(), 3);
    const QRectF first = test::QmlScreen::sceneRect(items[0]);
    for (QQuickItem* item : items) {
        const QRectF rect = test::QmlScreen::sceneRect(item);
        EXPECT_EQ(rect.width(), first.width());
        EXPECT_EQ(rect.center().y(), first.center().y());
    }
    // Spacing between neighbours, in display order: each mode keeps room for
    // its ring either side of its label, inside its slot, which the row's
    // spacing gives back, so what takes a click lies 8 points apart.
    const qreal ringRoom = screen.find(QStringLiteral("switcher"))->property("ringRoom").toReal();
    EXPECT_GE(ringRoom, 6);
    // Undoing the ring room on both facing edges leaves 8 points. With a ring room of 6, the slots
    // themselves would be 8 - 12 = -4 apart, so they overlap by 4 and their raw edges cannot be
    // compared with 8.
    EXPECT_NEAR((test::QmlScreen::sceneRect(items[1]).left() + ringRoom) - (first.right() - ringRoom), 8, 0.01);
    // VIDEO is selected: yellow pixels in its slot only.
    const QColor yellow(0xFF, 0xD6, 0x0A);
    // The colour tolerance and the low count allow for smoothed text edges. The photo slot must
    // hold no such pixel at all.
    EXPECT_GT(test::countPixels(image, test::QmlScreen::sceneRect(items[1]).toRect(), yellow, 30), 20);
    EXPECT_EQ(test::countPixels(image, test::QmlScreen::sceneRect(items[2]).toRect(), yellow, 30), 0);

    // Both clicks go through the real items: the first must leave the counter at 0, the second
    // must raise it to exactly 1.
    screen.click(items[1]);  // the selected one
    EXPECT_EQ(screen.window()->property("updates").toInt(), 0);
    screen.click(items[2]);
    EXPECT_EQ(info.mode(), CameraMode::photo);
    EXPECT_EQ(info.fps(), CameraFPS::fps_30);
    EXPECT_EQ(screen.window()->property("updates").toInt(), 1);
    screen.grab(QStringLiteral("mode-switcher-phone-photo"));
}

TEST(CameraModeSwitcherScreen, HiddenWhileRecordingKeepsItsSizeAndTakesNoTaps) {
    test::DeviceProfile device("iPhone16,2");
    CameraInfoModel info{SettingsModel{}};
    info.setMode(CameraMode::video);
    test::CameraScreen screen(kSwitcher, QSize(390, 120), {{"info", QVariant::fromValue<QObject*>(&info)}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    // Set after the screen is built, so the switcher has to react to a change and not just start
    // out hidden.
    info.setIsRecording(true);
    const QImage image = screen.grab(QStringLiteral("mode-switcher-recording"));
    QQuickItem* switcher = screen.find(QStringLiteral("switcher"));
    EXPECT_EQ(switcher->opacity(), 0);
    EXPECT_FALSE(switcher->isEnabled());
    // Opacity hides the switcher without collapsing it, so whatever is laid out around it does not
    // jump when recording starts.
    EXPECT_EQ(test::QmlScreen::sceneRect(switcher).height(), 60);
    // With tolerance 0, every pixel of the window has to be pure black, so even a faint remnant of
    // a label or ring fails.
    EXPECT_EQ(test::countPixels(image, image.rect(), Qt::black, 0), image.width() * image.height());
    // The item still has its place and can be aimed at. The click is lost because the switcher is
    // disabled, as opacity alone does not stop input in Qt Quick.
    screen.click(screen.findAll(QStringLiteral("modeItem")).at(2));
    EXPECT_EQ(info.mode(), CameraMode::video);
    EXPECT_EQ(screen.window()->property("updates").toInt(), 0);
}

TEST(CameraModeSwitcherScreen, TabletColumnWithPlates) {
    test::DeviceProfile device("iPad13,4");
    CameraInfoModel info{SettingsModel{}};
    info.setMode(CameraMode::photo);
    // The replacement edits a copy, because QByteArray::replace works in place and the shared text
    // is const.
    test::CameraScreen screen(QByteArray(kSwitcher).replace("tablet: false", "tablet: true"), QSize(200, 200),
                              {{"info", QVariant::fromValue<QObject*>(&info)}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    screen.grab(QStringLiteral("mode-switcher-tablet"));
    const QList<QQuickItem*> items = screen.findAll(QStringLiteral("modeItem"));
    ASSERT_EQ(items.size(), 3);
    const QList<QQuickItem*> plates = screen.findAll(QStringLiteral("modePlate"));
    ASSERT_EQ(plates.size(), 3);
    // The plates of unselected modes are almost transparent but not at 0: the tolerance of 1e-9 is
    // tight enough to reject a plain 0.
    EXPECT_NEAR(plates[0]->opacity(), 0.0001, 1e-9);
    EXPECT_NEAR(plates[1]->opacity(), 0.0001, 1e-9);
    EXPECT_EQ(plates[2]->opacity(), 1);
    for (QQuickItem* item : items)
        EXPECT_EQ(item->width(), items[0]->width());
    // Items stack downwards without overlapping. The 0.01 lets touching edges pass the strict
    // comparison and absorbs rounding.
    EXPECT_LT(test::QmlScreen::sceneRect(items[0]).bottom(), test::QmlScreen::sceneRect(items[1]).top() + 0.01);
    // An unselected cell still takes taps.
    screen.click(items[0]);
    EXPECT_EQ(info.mode(), CameraMode::timelapse);
}

}  // namespace
}  // namespace lumo
