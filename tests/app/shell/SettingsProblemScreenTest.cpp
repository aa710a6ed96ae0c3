// Settings the file does not take (its folder cannot be written) are said in
// the window, over a home screen that still works, not only in the log.

#include "dispatch/MainQueue.h"
#include "files/UrlHelpers.h"
#include "PermissionsKit/LinuxPermissionPlatform.h"
#include "navigation/NavigationModel.h"
#include "shell/AppDelegate.h"
#include "shell/AppShell.h"
#include "shell/LumoStereoShooterApp.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace lumo {
namespace {

namespace fs = std::filesystem;

TEST(SettingsProblem, AFolderThatCannotBeWrittenIsSaidInTheWindow) {
    test::TemporaryDirectory folder;
    // The settings' folder is a file: nothing can be written under it, not
    // even by the superuser.
    const fs::path blocked = folder.path() / "config";
    std::ofstream(blocked) << "not a folder";
    const QString settingsFile = QString::fromStdString((blocked / "settings.ini").string());
    SettingsStore::setSharedFilePath(settingsFile);
    {
        NavigationModel navigation(false);
        LumoStereoShooterApp app(navigation,
                                 std::make_unique<AppShell>(navigation, AppShell::CameraFactory{},
                                                            QString::fromStdString(folder.file("tmp"))),
                                 std::make_unique<AppDelegate>());
        app.installPlatformServices();
        QQmlApplicationEngine engine;
        QString error;
        QQuickWindow* window = app.loadWindow(engine, &error);
        ASSERT_NE(window, nullptr) << error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

        // The home screen counts the launch into the settings when it appears.
        auto* banner = window->findChild<QQuickItem*>(QStringLiteral("settingsProblem"));
        ASSERT_NE(banner, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isVisible(); }, 10000)) << "nothing is said in the window";
        auto* text = banner->findChild<QQuickItem*>(QStringLiteral("settingsProblemText"));
        ASSERT_NE(text, nullptr);
        const QString said = text->property("text").toString();
        EXPECT_TRUE(said.startsWith(QStringLiteral("Your settings cannot be saved: "))) << said.toStdString();
        EXPECT_TRUE(said.contains(settingsFile)) << said.toStdString();

        QTest::qWait(100);
        const QImage frame = window->grabWindow();
        const QPointF centre = banner->mapToScene(QPointF(banner->width() / 2, 6)) * window->devicePixelRatio();
        EXPECT_EQ(frame.pixelColor(centre.toPoint()), QColor(QStringLiteral("#D0302C")));
        auto* loader = window->findChild<QQuickItem*>(QStringLiteral("rootLoader"));
        ASSERT_NE(loader, nullptr);
        EXPECT_NE(loader->findChild<QQuickItem*>(QStringLiteral("homeScreen")), nullptr) << "the home screen is up";

        MainQueue::install(nullptr);
        setUrlOpener(nullptr);
        if (auto* desktop = dynamic_cast<LinuxPermissionPlatform*>(&PermissionPlatform::shared()))
            desktop->setSettingsPageHandler({});
    }
    SettingsStore::setSharedFilePath({});
}

}  // namespace
}  // namespace lumo
