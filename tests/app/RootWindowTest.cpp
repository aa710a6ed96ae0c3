// The application's root window loads with every QML module it imports and
// draws: a missing Debian QML package shows up here, not on a user's screen.

#include "shell/AppQmlModules.h"
#include "RootWindow.h"
#include "navigation/NavigationModel.h"
#include "shell/AppShell.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

TEST(RootWindow, LoadsAndDrawsTheWindow) {
    lumo::NavigationModel navigation(false);
    lumo::test::TemporaryDirectory folder;
    lumo::AppShell shell(navigation, {}, QString::fromStdString(folder.file("tmp")));
    QQmlApplicationEngine engine;
    QString error;
    QQuickWindow* window = RootWindow::load(engine, &shell, &error);
    ASSERT_NE(window, nullptr) << error.toStdString();

    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, lumo::test::kHangMs));
    const QImage frame = window->grabWindow();
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.size(), window->size() * window->devicePixelRatio());
    // The dark home root: black where no control sits.
    EXPECT_EQ(frame.pixelColor(4, frame.height() - 4), QColor(Qt::black));
}
