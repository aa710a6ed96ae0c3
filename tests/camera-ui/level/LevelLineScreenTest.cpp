// The level line drawn on a desktop, which has no motion hardware: the tilt
// stays 0, which is level for a model whose target is 0, so the line is one
// yellow bar at half opacity, turned upright (90 degrees) on a phone.

#include "camera-ui/support/CameraScreen.h"
#include "camera-ui/support/DeviceProfile.h"
#include "settings/SettingsModel.h"
#include "state/CameraInfoModel.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(LevelLineScreen, LevelLineWithoutMotionOnAPhone) {
    test::DeviceProfile device("iPhone16,2");
    CameraInfoModel info{SettingsModel{}};
    test::CameraScreen screen(R"(
        required property QtObject info
        LevelLine { objectName: "level"; anchors.centerIn: parent; width: 198; cameraInfo: info }
    )", QSize(300, 300), {{"info", QVariant::fromValue<QObject*>(&info)}});
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    const QImage image = screen.grab(QStringLiteral("level-line-phone"));
    QObject* model = screen.find(QStringLiteral("level"))->property("model").value<QObject*>();
    EXPECT_EQ(model->property("targetAngle").toDouble(), 0);
    EXPECT_EQ(model->property("currentAngle").toDouble(), 0);
    EXPECT_FALSE(model->property("running").toBool());
    QQuickItem* indicator = screen.find(QStringLiteral("levelIndicator"));
    EXPECT_EQ(indicator->rotation(), 90);
    EXPECT_EQ(indicator->opacity(), 0.5);
    EXPECT_EQ(screen.find(QStringLiteral("leftMark"))->width(), 0);
    // A vertical yellow bar (yellow at half opacity over black) through the centre.
    const QColor halfYellow(128, 128, 0);
    EXPECT_GT(test::countPixels(image, QRect(148, 60, 4, 180), halfYellow, 20), 150);
    EXPECT_EQ(test::countPixels(image, QRect(60, 140, 80, 20), halfYellow, 20), 0);
}

}  // namespace
}  // namespace lumo
