// Quitting while the start measures the recording sizes, through the whole
// application: a home whose sizes were never measured, its window closed
// once it shows, as the measure runs. The process ends by itself within
// moments of the close, the size being measured keeps no figure and is due
// at the next start with the sizes after it, and a start right after finds
// the photo library free. Guards against a quit that waited for the measure
// (it measured the next size in full after the window had gone, holding the
// library, so that a start meanwhile was told the library was in use).

#include "app/support/ChildApplicationEnvironment.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// The most a quit may take from the window's close to the process's end:
// the measure leaves within half a second, and the rest of the quit has
// nothing on its way to wait for.
constexpr std::chrono::milliseconds kQuitBound{2000};

// The driver run once in the home `home`, until it ends by itself.
struct DriverRun {
    bool ended = false;
    bool endedWell = false;
    std::string output;
    std::chrono::steady_clock::time_point endedAt;
};

DriverRun runDriver(const fs::path& home, const QProcessEnvironment& variables) {
    const fs::path runtime = home / "runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    fs::create_directories(home / "tmp");
    QProcessEnvironment environment = test::childApplicationEnvironment(
        {home, home / "tmp", home / "config", home / "data", home / "cache", runtime});
    environment.insert(variables);
    QProcess application;
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.start(QStringLiteral(LUMO_QUIT_WHILE_MEASURING_DRIVER), {});
    DriverRun run;
    if (!application.waitForStarted(test::kHangMs)) {
        run.output = application.errorString().toStdString();
        return run;
    }
    run.ended = application.waitForFinished(240000);
    run.endedAt = std::chrono::steady_clock::now();
    if (!run.ended) {
        application.kill();
        application.waitForFinished(10000);
    }
    run.output = application.readAll().toStdString();
    run.endedWell = run.ended && application.exitStatus() == QProcess::NormalExit && application.exitCode() == 0;
    return run;
}

TEST(ApplicationQuit, AWindowClosedWhileTheSizesAreMeasuredEndsTheProcessAtOnce) {
    test::TemporaryDirectory scratch;
    const fs::path home = scratch.path() / "home";
    const QString storeFile =
        QString::fromStdString((home / "config" / "Lumo" / "Lumo Stereo Shooter" / "settings.ini").string());
    {
        // The library granted, so that the window opens it; no size measured yet.
        SettingsStore store(storeFile);
        ASSERT_TRUE(store.setValue(QStringLiteral("permissions/photoLibrary"), QStringLiteral("authorized")));
    }

    const DriverRun closed = runDriver(home, {});
    ASSERT_TRUE(closed.ended) << "the process did not end after its window was closed\n" << closed.output;
    ASSERT_TRUE(closed.endedWell) << closed.output;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("driver: the window closed at (\\d+)"))
            .match(QString::fromStdString(closed.output));
    ASSERT_TRUE(match.hasMatch()) << closed.output;
    const std::chrono::steady_clock::time_point closedAt{std::chrono::milliseconds(match.captured(1).toLongLong())};
    const auto quitTook = std::chrono::duration_cast<std::chrono::milliseconds>(closed.endedAt - closedAt);
    EXPECT_LE(quitTook, kQuitBound) << "the process ran on " << quitTook.count() << " ms after its window closed\n"
                                    << closed.output;

    // Each size has a figure with the time of its measure, or neither (due at
    // the next start); the measure still ran at the close, so at least one
    // has none: the quit did not go on to the next size.
    SettingsStore store(storeFile);
    int unmeasured = 0;
    for (const char* size : {"3840x2160", "1920x1080"}) {
        SCOPED_TRACE(size);
        const bool figure = store.contains(QStringLiteral("recording/keptPairsPerSecond/%1").arg(size));
        EXPECT_EQ(store.contains(QStringLiteral("recording/measuredAt/%1").arg(size)), figure);
        unmeasured += figure ? 0 : 1;
    }
    EXPECT_GE(unmeasured, 1) << "the quit measured every size";

    QProcessEnvironment second;
    second.insert(QStringLiteral("LUMO_DRIVER_SECOND_START"), QStringLiteral("1"));
    const DriverRun again = runDriver(home, second);
    ASSERT_TRUE(again.endedWell) << again.output;
    EXPECT_EQ(again.output.find("in use by another process"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("driver: the library notice says nothing"), std::string::npos) << again.output;
}

}  // namespace
}  // namespace lumo
