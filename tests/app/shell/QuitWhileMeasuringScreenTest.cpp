// Quitting while the start measures the recording sizes, through the whole
// application: a home whose sizes were never measured, its window closed
// once it shows, as the measure runs, on a quiet machine and on one as busy
// as a build makes it; or SIGTERM during the start, before the window
// shows. The process ends by itself within moments, the size being measured
// keeps no figure and is due at the next start with the sizes after it, and
// a start right after finds the photo library free. Guards against a quit
// that waited for the measure (it measured the next size in full after the
// window had gone, holding the library, so that a start meanwhile was told
// the library was in use), and against a signal heard only once the window
// had loaded. And SIGTERM while the window's thread is held (its window's
// load, or its first frame, held for a minute): the process ends within two
// seconds of the signal all the same, its settings kept and its temporary
// directory emptied, unless another process holds the library, whose files
// those are.

#include "app/support/ChildApplicationEnvironment.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsStorage.h"
#include "support/BusyMachine.h"
#include "support/HangBound.h"
#include "support/LibraryHeldElsewhere.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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

DriverRun runDriver(const fs::path& home, const QProcessEnvironment& variables,
                    const QString& driver = QStringLiteral(LUMO_QUIT_WHILE_MEASURING_DRIVER)) {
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
    application.start(driver, {});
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

// How long the process ran on after the time the driver wrote after `what`
// ("driver: <what> at MS").
std::optional<std::chrono::milliseconds> ranOnAfter(const DriverRun& run, const char* what) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("driver: %1 at (\\d+)").arg(QLatin1String(what)))
            .match(QString::fromStdString(run.output));
    if (!match.hasMatch())
        return std::nullopt;
    const std::chrono::steady_clock::time_point at{std::chrono::milliseconds(match.captured(1).toLongLong())};
    return std::chrono::duration_cast<std::chrono::milliseconds>(run.endedAt - at);
}

// A home whose library is granted, so that the window opens it, and whose
// sizes were never measured; the settings file's path.
QString freshHome(const fs::path& home) {
    const QString storeFile =
        QString::fromStdString((home / "config" / "Lumo" / "Lumo Stereo Shooter" / "settings.ini").string());
    SettingsStore store(storeFile);
    EXPECT_TRUE(store.setValue(QStringLiteral("permissions/photoLibrary"), QStringLiteral("authorized")));
    return storeFile;
}

// Each size has a figure with the time of its measure, or neither (due at the
// next start). How many have neither.
int unmeasuredSizes(const QString& storeFile) {
    SettingsStore store(storeFile);
    int unmeasured = 0;
    for (const char* size : {"3840x2160", "1920x1080"}) {
        SCOPED_TRACE(size);
        const bool figure = store.contains(QStringLiteral("recording/keptPairsPerSecond/%1").arg(size));
        EXPECT_EQ(store.contains(QStringLiteral("recording/measuredAt/%1").arg(size)), figure);
        unmeasured += figure ? 0 : 1;
    }
    return unmeasured;
}

// A start right after: the library is free, and its notice says nothing.
void expectTheLibraryFreeAtTheNextStart(const fs::path& home) {
    QProcessEnvironment second;
    second.insert(QStringLiteral("LUMO_DRIVER_SECOND_START"), QStringLiteral("1"));
    const DriverRun again = runDriver(home, second);
    ASSERT_TRUE(again.endedWell) << again.output;
    EXPECT_EQ(again.output.find("in use by another process"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("driver: the library notice says nothing"), std::string::npos) << again.output;
}

TEST(ApplicationQuit, AWindowClosedWhileTheSizesAreMeasuredEndsTheProcessAtOnce) {
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "beside a build's load" : "on a quiet machine");
        test::TemporaryDirectory scratch;
        const fs::path home = scratch.path() / "home";
        const QString storeFile = freshHome(home);
        DriverRun closed;
        {
            std::optional<test::BusyMachine> load;
            if (busy)
                load.emplace();
            closed = runDriver(home, {});
        }
        ASSERT_TRUE(closed.ended) << "the process did not end after its window was closed\n" << closed.output;
        ASSERT_TRUE(closed.endedWell) << closed.output;
        const auto quitTook = ranOnAfter(closed, "the window closed");
        ASSERT_TRUE(quitTook) << closed.output;
        EXPECT_LE(*quitTook, kQuitBound) << "the process ran on " << quitTook->count()
                                         << " ms after its window closed\n"
                                         << closed.output;
        // The measure still ran at the close: the quit did not go on to the next size.
        EXPECT_GE(unmeasuredSizes(storeFile), 1) << "the quit measured every size";
        expectTheLibraryFreeAtTheNextStart(home);
    }
}

// SIGTERM while the start measures the sizes, before its window shows, on a
// machine as busy as a build makes it: the start goes no further (no window,
// no event loop), the measure ends at once and keeps no figure, and the
// process ends within moments of the signal, leaving the library free.
TEST(ApplicationStart, ASignalBeforeTheWindowShowsEndsTheStartAndKeepsNoFigure) {
    test::TemporaryDirectory scratch;
    const fs::path home = scratch.path() / "home";
    const QString storeFile = freshHome(home);
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("LUMO_DRIVER_SIGNAL_AT_MEASURE"), QStringLiteral("1"));
    // Drawn offscreen: the window's loading is what the start waits for.
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    DriverRun signalled;
    {
        test::BusyMachine load;
        signalled = runDriver(home, variables);
    }
    ASSERT_TRUE(signalled.ended) << "the process did not end after the signal\n" << signalled.output;
    ASSERT_TRUE(signalled.endedWell) << signalled.output;
    const auto took = ranOnAfter(signalled, "SIGTERM");
    ASSERT_TRUE(took) << "no signal was sent\n" << signalled.output;
    EXPECT_LE(*took, kQuitBound) << "the process ran on " << took->count() << " ms after the signal\n"
                                 << signalled.output;
    EXPECT_NE(signalled.output.find("ended by a signal during the start"), std::string::npos) << signalled.output;
    EXPECT_EQ(signalled.output.find("driver: the window loaded"), std::string::npos)
        << "the start went on after the signal\n"
        << signalled.output;
    EXPECT_EQ(unmeasuredSizes(storeFile), 2) << "a figure was kept from a run ended at its start";
    expectTheLibraryFreeAtTheNextStart(home);
}

// The application's own temporary directory in `home`.
fs::path ownTemporaryDirectory(const fs::path& home) {
    return home / "tmp" / ("Lumo Stereo Shooter-" + std::to_string(::getuid()));
}

// Files an earlier run left in the application's own temporary directory,
// none of them recent: one no capture's, one under a capture's name.
std::vector<fs::path> leaveEarlierFiles(const fs::path& home) {
    const fs::path own = ownTemporaryDirectory(home);
    fs::create_directories(own);
    ::chmod(own.c_str(), 0700);
    const std::vector<fs::path> files = {own / "batch-1" / "output.heic", own / "20240102030405.MOV"};
    for (const fs::path& file : files) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "data";
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    return files;
}

// A stored settings record with a changed value, in another layout than the
// one the application writes; the layout stored.
QByteArray storeRecordInAnotherLayout(const QString& storeFile, SettingsModel* record) {
    *record = SettingsModel::defaultSettings();
    record->gridOn = !record->gridOn;
    record->maker = QStringLiteral("Lumo test rig");
    const QByteArray layout = QJsonDocument::fromJson(record->encode()).toJson(QJsonDocument::Indented);
    SettingsStore(storeFile).setValue(QString::fromLatin1(SettingsStorage::kSettingsKey), layout);
    return layout;
}

// SIGTERM while the window's thread is held, in its window's load or in its
// first frame, for a minute (the first frame of a window drawn by the
// software renderer on a busy machine takes seconds): the process ends
// within two seconds of the signal, with its termination steps (the
// settings record written again, the temporary directory emptied, the
// measure's figures and dates agreeing), and a start right after finds the
// library free. Guards against a quit queued to a window's thread that is
// held, and against a start whose signal was heard only between its steps.
TEST(ApplicationStart, ASignalWhileTheWindowsThreadIsHeldEndsTheProcessWithinTwoSeconds) {
    struct Case {
        const char* name;
        const char* hold;
        bool busy;
    };
    const Case cases[] = {{"its load held", "load", false},
                          {"its first frame held", "frame", false},
                          {"its load held beside a build's load", "load", true},
                          {"its first frame held beside a build's load", "frame", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory scratch;
        const fs::path home = scratch.path() / "home";
        const QString storeFile = freshHome(home);
        SettingsModel record;
        const QByteArray storedLayout = storeRecordInAnotherLayout(storeFile, &record);
        leaveEarlierFiles(home);
        QProcessEnvironment variables;
        variables.insert(QStringLiteral("LUMO_DRIVER_HOLD"), QLatin1String(c.hold));
        DriverRun held;
        {
            std::optional<test::BusyMachine> load;
            if (c.busy)
                load.emplace();
            held = runDriver(home, variables, QStringLiteral(LUMO_SIGNAL_WHILE_HELD_DRIVER));
        }
        ASSERT_TRUE(held.ended) << "the process did not end after the signal\n" << held.output;
        ASSERT_TRUE(held.endedWell) << held.output;
        const auto took = ranOnAfter(held, "SIGTERM");
        ASSERT_TRUE(took) << "the hold was never reached\n" << held.output;
        EXPECT_LE(*took, kQuitBound) << "the process ran on " << took->count() << " ms after the signal\n"
                                     << held.output;
        std::printf("%s: ended %lld ms after the signal\n", c.name, static_cast<long long>(took->count()));
        EXPECT_NE(held.output.find("ended by a signal"), std::string::npos) << held.output;
        EXPECT_EQ(held.output.find("driver: the first frame is out"), std::string::npos) << held.output;

        SettingsStore store(storeFile);
        EXPECT_NE(store.value(QString::fromLatin1(SettingsStorage::kSettingsKey)).toByteArray(), storedLayout)
            << "the record was not written again at termination";
        EXPECT_EQ(SettingsStorage::loadSettings(store, QString::fromLatin1(SettingsStorage::kSettingsKey)), record);
        unmeasuredSizes(storeFile);
        const fs::path own = ownTemporaryDirectory(home);
        EXPECT_TRUE(fs::is_directory(own) && fs::is_empty(own)) << "the temporary directory was not emptied";
        expectTheLibraryFreeAtTheNextStart(home);
    }
}

// A start ended by a signal while another process holds the photo library
// (a copy of the application started before this one): what lies in the
// temporary directory is that process's, and stays as it is. Guards against
// a second copy that emptied the first's files because its own recovery,
// which would have said whose they are, never ran.
TEST(ApplicationStart, ASignalEndingAStartLeavesTheTemporaryDirectoryToTheLibrarysHolder) {
    test::TemporaryDirectory scratch;
    const fs::path home = scratch.path() / "home";
    freshHome(home);
    const std::vector<fs::path> files = leaveEarlierFiles(home);
    const fs::path library = home / "data" / "LumoStereoShooter" / "PhotoLibrary";
    fs::create_directories(library);
    const test::LibraryHeldElsewhere holder(library);
    ASSERT_TRUE(holder.holding());
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("LUMO_DRIVER_HOLD"), QStringLiteral("load"));
    const DriverRun held = runDriver(home, variables, QStringLiteral(LUMO_SIGNAL_WHILE_HELD_DRIVER));
    ASSERT_TRUE(held.ended) << "the process did not end after the signal\n" << held.output;
    ASSERT_TRUE(held.endedWell) << held.output;
    EXPECT_NE(held.output.find("another process holds the photo library"), std::string::npos) << held.output;
    for (const fs::path& file : files)
        EXPECT_TRUE(fs::is_regular_file(file)) << file << " is the other process's and stays";
}

}  // namespace
}  // namespace lumo
