// The real executable under the display: SIGTERM ends it normally, its
// termination saves the settings record the holder has and empties the
// application's own temporary directory, while a file in the shared
// temporary directory and a file reached through a link survive.

#include "app/support/ChildApplicationEnvironment.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsStorage.h"
#include "photos/PhotoLibrary.h"
#include "support/HangBound.h"
#include "support/HostileMediaFiles.h"
#include "support/LibraryMediaFixtures.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// Whether the process catches `signalNumber` (its handler is installed).
bool catchesSignal(qint64 pid, int signalNumber) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ULL << (signalNumber - 1))) != 0;
        }
    }
    return false;
}

// Starts the real executable in `environment` and waits until it has taken
// over SIGTERM, so that a SIGTERM sent afterwards is its own to handle.
void startApplication(QProcess& application, const QProcessEnvironment& environment) {
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.start(QStringLiteral(LUMO_APP_EXECUTABLE), {});
    ASSERT_TRUE(application.waitForStarted(test::kHangMs)) << application.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return catchesSignal(application.processId(), SIGTERM); }, test::kHangMs))
        << "the application never took over SIGTERM";
}

void writeFile(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "data";
}

TEST(ApplicationProcess, SigtermSavesTheSettingsAndEmptiesOnlyItsOwnTemporaryDirectory) {
    test::TemporaryDirectory scratch;
    const fs::path sharedTemporary = scratch.path() / "tmp";
    const fs::path config = scratch.path() / "config";
    const fs::path runtime = scratch.path() / "runtime";
    const fs::path outside = scratch.path() / "outside";
    fs::create_directories(sharedTemporary);
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);

    // The application's own temporary directory, as an earlier run left it.
    const fs::path own = sharedTemporary / ("Lumo Stereo Shooter-" + std::to_string(::getuid()));
    fs::create_directories(own);
    ::chmod(own.c_str(), 0700);
    writeFile(own / "20240102030405.MOV");
    writeFile(own / "batch-1" / "output.heic");
    writeFile(outside / "library-photo.heic");
    writeFile(outside / "album" / "movie.mov");
    fs::create_symlink(outside / "library-photo.heic", own / "photo-link");
    fs::create_directory_symlink(outside / "album", own / "batch-1" / "album-link");
    writeFile(sharedTemporary / "another-program.txt");
    // Left by an earlier run: none of it is recent.
    for (const fs::path& file : {own / "20240102030405.MOV", own / "batch-1" / "output.heic"})
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));

    // A stored record with a changed value, stored in another layout than ours.
    SettingsModel record = SettingsModel::defaultSettings();
    record.gridOn = !record.gridOn;
    record.maker = QStringLiteral("Lumo test rig");
    record.directlyLaunchCamera = false;
    const QByteArray storedLayout = QJsonDocument::fromJson(record.encode()).toJson(QJsonDocument::Indented);
    const QString storeFile =
        QString::fromStdString((config / "Lumo" / "Lumo Stereo Shooter" / "settings.ini").string());
    {
        SettingsStore store(storeFile);
        store.setValue(QString::fromLatin1(SettingsStorage::kSettingsKey), storedLayout);
    }

    const QProcessEnvironment environment = test::childApplicationEnvironment(
        {{}, sharedTemporary, config, scratch.path() / "data", scratch.path() / "cache", runtime});
    QProcess application;
    ASSERT_NO_FATAL_FAILURE(startApplication(application, environment));
    // The window comes up: its home screen counts the launch in the settings.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return SettingsStore(storeFile).value(QStringLiteral("appLaunchCount")).isValid(); }, test::kHangMs))
        << "the home screen never appeared";
    ASSERT_EQ(application.state(), QProcess::Running) << application.readAll().toStdString();
    ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
    ASSERT_TRUE(application.waitForFinished(test::kHangMs));
    const std::string output = application.readAll().toStdString();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(application.exitCode(), 0) << output;

    SettingsStore store(storeFile);
    const QByteArray saved = store.value(QString::fromLatin1(SettingsStorage::kSettingsKey)).toByteArray();
    EXPECT_NE(saved, storedLayout) << "the record was written again at termination";
    const std::optional<SettingsModel> savedRecord =
        SettingsStorage::loadSettings(store, QString::fromLatin1(SettingsStorage::kSettingsKey));
    ASSERT_TRUE(savedRecord.has_value());
    EXPECT_EQ(*savedRecord, record);

    EXPECT_TRUE(fs::is_directory(own));
    EXPECT_TRUE(fs::is_empty(own)) << "the application's temporary directory is emptied";
    EXPECT_TRUE(fs::exists(sharedTemporary / "another-program.txt")) << "the shared directory is not touched";
    EXPECT_TRUE(fs::exists(outside / "library-photo.heic")) << "a link is not followed";
    EXPECT_TRUE(fs::exists(outside / "album" / "movie.mov")) << "a linked folder is not entered";
}

// A file whose box sizes wrap the walk's offset, in the media folder and in
// the pending folder, under media names: the application's window comes up,
// the good photo beside them is indexed, and SIGTERM ends it; the files stay
// the user's.
TEST(ApplicationProcess, HostileFilesInItsFoldersNeitherStopItNorHoldUpItsEnd) {
    test::TemporaryDirectory scratch;
    const fs::path home = scratch.path() / "home";
    const fs::path data = scratch.path() / "data";
    const fs::path runtime = scratch.path() / "runtime";
    const fs::path media = home / "Pictures" / "Lumo Stereo Shooter";
    const fs::path pending = data / "Lumo" / "Lumo Stereo Shooter" / "PendingCaptures";
    fs::create_directories(media);
    fs::create_directories(pending);
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const test::HostileFile wrapping = test::hostileMediaFiles({}).front();
    ASSERT_EQ(std::string(wrapping.name), "BoxWhoseSizeWrapsTheOffset");
    ASSERT_EQ(wrapping.bytes.size(), 32u);
    const std::vector<fs::path> hostile = {media / "20240102030405.MOV", media / "holiday.heic",
                                           pending / "20240102030406.MOV"};
    for (const fs::path& path : hostile)
        ASSERT_EQ(test::writeHostileFile(wrapping, path.string()), "");
    ASSERT_EQ(test::writeLibraryFixture(test::LibraryFixture::Jpeg, (media / "photo.JPG").string()), "");

    const QProcessEnvironment environment = test::childApplicationEnvironment(
        {home, scratch.path() / "tmp", scratch.path() / "config", data, scratch.path() / "cache", runtime});
    fs::create_directories(scratch.path() / "tmp");
    QProcess application;
    ASSERT_NO_FATAL_FAILURE(startApplication(application, environment));

    // The window comes up: its home screen counts the launch in the settings.
    const QString storeFile =
        QString::fromStdString((scratch.path() / "config" / "Lumo" / "Lumo Stereo Shooter" / "settings.ini").string());
    EXPECT_TRUE(QTest::qWaitFor([&] { return SettingsStore(storeFile).value(QStringLiteral("appLaunchCount")).isValid(); },
                                test::kHangMs))
        << "the home screen never appeared";

    // The good photo is indexed beside the hostile files.
    PhotoLibrary::Options options;
    options.folder = (data / "LumoStereoShooter" / "PhotoLibrary").string();
    options.mediaFolder = media.string();
    options.readOnly = true;
    auto indexed = [&] {
        if (!fs::exists(fs::path(options.folder) / PhotoLibrary::kIndexFileName))
            return false;
        auto library = PhotoLibrary::open(options);
        if (!library.ok())
            return false;
        auto count = library.value()->countAssets({});
        return count.ok() && count.value() == 1;
    };
    EXPECT_TRUE(QTest::qWaitFor(indexed, test::kHangMs)) << "the good photo was never indexed";
    ASSERT_EQ(application.state(), QProcess::Running) << application.readAll().toStdString();

    ::kill(static_cast<pid_t>(application.processId()), SIGTERM);
    const bool ended = application.waitForFinished(test::kHangMs);
    if (!ended) {
        application.kill();
        application.waitForFinished(10000);
    }
    ASSERT_TRUE(ended) << "SIGTERM did not end the application";
    const std::string output = application.readAll().toStdString();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(application.exitCode(), 0) << output;
    for (const fs::path& path : hostile)
        EXPECT_EQ(test::readFileBytes(path.string()), wrapping.bytes) << path << " is the user's and stays";
}

}  // namespace
}  // namespace lumo
