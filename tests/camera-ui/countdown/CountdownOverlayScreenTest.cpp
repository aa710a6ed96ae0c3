// The countdown drawn: the number large and white, one step a second on the
// event loop, and completion reported to the screen.

#include "camera-ui/support/CameraScreen.h"
#include "transcoding/support/Patience.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(CountdownOverlayScreen, DigitsCountDownAndComplete) {
    test::CameraScreen screen(R"(
        property int completions: 0
        CountdownOverlay {
            objectName: "countdown"
            anchors.centerIn: parent
            initialCount: 3
            onCompleted: completions++
        }
    )", QSize(300, 300));
    ASSERT_TRUE(screen.ok()) << screen.errors().toStdString();
    QQuickItem* text = screen.find(QStringLiteral("countdownText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("text").toString(), "3");
    // The count holds while its digit is grabbed, however long a loaded
    // machine takes to draw the first frame, then starts again from 3.
    QObject* controller = screen.find(QStringLiteral("countdown"))->property("controller").value<QObject*>();
    ASSERT_NE(controller, nullptr);
    QMetaObject::invokeMethod(controller, "stop");
    const QImage digit = screen.grab(QStringLiteral("countdown-digit"));
    EXPECT_NE(text->property("text").toString(), " ") << "the grab came after the last digit";
    EXPECT_GT(test::countPixels(digit, QRect(100, 50, 100, 200), Qt::white, 40), 300);
    QMetaObject::invokeMethod(controller, "start");

    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return text->property("text").toString() == " "; }, test::kHangMs));
    const QImage blank = screen.grab(QStringLiteral("countdown-blank"));
    EXPECT_EQ(test::countPixels(blank, blank.rect(), Qt::white, 40), 0);
    ASSERT_TRUE(test::QmlScreen::waitFor([&] { return screen.window()->property("completions").toInt() == 1; }, test::kHangMs));
}

}  // namespace
}  // namespace lumo
