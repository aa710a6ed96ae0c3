// Quitting right after a recording, through the whole application: the
// process starts as main starts it, on the synthetic camera, with what an
// earlier run left behind (a finished movie and a cut one in its temporary
// directory, a photo in the pending folder); a user records two seconds,
// stops and closes the window at once. The window stays until the movie is
// in the library, its status strip saying what it saves, and its screens
// take no press meanwhile. Afterwards the library holds the new
// movie (both views decode, frame for frame), the earlier movie and the pending photo; the
// cut movie waits in the pending folder; nothing is left to be deleted.

#include "app/support/ChildApplicationEnvironment.h"
#include "photos/PhotoLibrary.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsStorage.h"
#include "shell/PhotoLibrarySetup.h"
#include "support/LibraryMediaFixtures.h"
#include "support/MovieProbe.h"
#include "support/HangBound.h"
#include "support/PrivateSoundServer.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using test::LibraryFixture;

void age(const fs::path& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// A user's home for the driver, under `scratch`: its folders, and settings
// that open straight into the camera, in video mode, on the synthetic
// camera, with the library granted.
struct DriverHome {
    explicit DriverHome(const fs::path& scratch) : home(scratch / "home") {
        fs::create_directories(runtime());
        ::chmod(runtime().c_str(), 0700);
        fs::create_directories(sharedTemporary());
        SettingsStore store(QString::fromStdString((config() / "Lumo" / "Lumo Stereo Shooter" / "settings.ini").string()));
        SettingsModel record = SettingsModel::defaultSettings();
        record.directlyLaunchCamera = true;
        record.lastCameraMode = CameraMode::video;
        SettingsStorage::saveSettings(store, record, QString::fromLatin1(SettingsStorage::kSettingsKey));
        EXPECT_TRUE(store.setValue(QStringLiteral("camera/syntheticStereoCamera"), true));
        EXPECT_TRUE(store.setValue(QStringLiteral("permissions/photoLibrary"), QStringLiteral("authorized")));
    }

    fs::path config() const { return home / "config"; }
    fs::path data() const { return home / "data"; }
    fs::path runtime() const { return home / "runtime"; }
    fs::path sharedTemporary() const { return home / "tmp"; }
    fs::path pending() const { return data() / "Lumo" / "Lumo Stereo Shooter" / "PendingCaptures"; }

    // The driver's environment in this home, with `variables` added.
    QProcessEnvironment environment(const QProcessEnvironment& variables = {}) const {
        QProcessEnvironment environment = test::childApplicationEnvironment(
            {home, sharedTemporary(), config(), data(), home / "cache", runtime()});
        environment.insert(variables);
        return environment;
    }

    // The library's media of `type`, as the application keeps them: its
    // index in the data directory, its files in the user's pictures folder
    // (the index's paths are relative to it).
    Result<std::vector<PhotoAssetRecord>> media(PhotoMediaType type) const {
        PhotoLibrary::Options options;
        options.folder = (data() / "LumoStereoShooter" / "PhotoLibrary").string();
        options.mediaFolder = (home / "Pictures" / PhotoLibrarySetup::kMediaFolderName).string();
        auto opened = PhotoLibrary::open(options);
        if (!opened.ok())
            return opened.error();
        PhotoFetchOptions fetch;
        fetch.mediaType = type;
        return opened.value()->fetchAssets(fetch);
    }

    const fs::path home;
};

// The driver run in `environment` until it ends by itself: its output, once
// it ended with exit code 0.
void runDriver(const QProcessEnvironment& environment, std::string& output) {
    QProcess application;
    application.setProcessEnvironment(environment);
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.start(QStringLiteral(LUMO_QUIT_DRIVER), {});
    ASSERT_TRUE(application.waitForStarted(test::kHangMs)) << application.errorString().toStdString();
    ASSERT_TRUE(application.waitForFinished(280000)) << application.readAll().toStdString();
    output = application.readAll().toStdString();
    ASSERT_EQ(application.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(application.exitCode(), 0) << output;
}

TEST(ApplicationQuit, ARecordingStoppedRightBeforeQuittingIsInTheLibraryWithWhatACrashLeft) {
    test::TemporaryDirectory scratch;
    const DriverHome home(scratch.path());

    // What an earlier run left.
    const fs::path own = home.sharedTemporary() / ("Lumo Stereo Shooter-" + std::to_string(::getuid()));
    fs::create_directories(own);
    ::chmod(own.c_str(), 0700);
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::TwoViewMovie, (own / "20240102030405.MOV").string()), "");
    const std::string cut = test::readFileBytes((own / "20240102030405.MOV").string()).substr(0, 3000);
    std::ofstream(own / ".20240102030406.MOV.q1w2e3r4.part", std::ios::binary) << cut;
    std::ofstream(own / "20240102030406.MOV");  // the name the cut one was to take
    for (const char* name : {"20240102030405.MOV", ".20240102030406.MOV.q1w2e3r4.part", "20240102030406.MOV"})
        age(own / name);
    const fs::path pending = home.pending();
    fs::create_directories(pending);
    ASSERT_EQ(test::writeLibraryFixture(LibraryFixture::Jpeg, (pending / "20240102030400.JPEG").string()), "");

    // A sound server with its microphone, so the camera asks for no permission it cannot get.
    test::PrivateSoundServer sound;
    if (!sound.isRunning())
        GTEST_SKIP() << "no private sound server: " << sound.problem();
    std::string output;
    ASSERT_NO_FATAL_FAILURE(runDriver(home.environment(), output));
    EXPECT_NE(output.find("driver: stop pressed and the window closed"), std::string::npos) << output;
    // Guards against a window that went at the close while the movie was
    // still made and saved, for seconds, with nothing on the screen, and
    // against screens that took presses meanwhile (the mode switcher
    // changing, the record button looking ready).
    EXPECT_NE(output.find("driver: the window says: Saving video…"), std::string::npos)
        << "the window did not say what the quit waits for\n" << output;
    EXPECT_EQ(output.find("driver: the window went while the movie was being saved"), std::string::npos) << output;
    EXPECT_EQ(output.find("driver: the window is not shown while the quit waits"), std::string::npos) << output;
    EXPECT_NE(output.find("driver: pressed the mode switcher and the record button during the quit"),
              std::string::npos)
        << "nothing was pressed while the window said what it saves\n" << output;
    EXPECT_EQ(output.find("driver: the mode changed during the quit"), std::string::npos) << output;
    EXPECT_EQ(output.find("driver: a recording started during the quit"), std::string::npos) << output;
    EXPECT_EQ(output.find("A press of the record button during the quit"), std::string::npos)
        << "the press reached the camera screen\n" << output;

    const auto found = home.media(PhotoMediaType::video);
    ASSERT_TRUE(found.ok()) << found.error().description << "\n" << output;
    const auto& movies = found.value();
    ASSERT_EQ(movies.size(), 2u) << "the new movie and the one an earlier run left\n" << output;
    const auto photos = home.media(PhotoMediaType::image);
    ASSERT_TRUE(photos.ok()) << photos.error().description;
    EXPECT_EQ(photos.value().size(), 1u) << "the pending photo went in";

    // The new movie is the one not named by the earlier run.
    int recorded = 0;
    for (const auto& movie : movies) {
        EXPECT_TRUE(movie.isSpatial()) << movie.path;
        ASSERT_TRUE(fs::is_regular_file(movie.path)) << movie.path;
        const auto views = test::decodeAllViews(movie.path);
        ASSERT_EQ(views.size(), 2u) << movie.path;
        if (movie.originalFilename != "20240102030405.MOV") {
            // The synthetic camera runs in real time: how many frames the
            // encoder took depends on the machine, but both views have them all.
            ++recorded;
            EXPECT_GT(views.begin()->second.size(), 0u);
            EXPECT_EQ(views.begin()->second.size(), views.rbegin()->second.size());
        }
    }
    EXPECT_EQ(recorded, 1);

    EXPECT_EQ(test::readFileBytes((pending / "20240102030406.MOV").string()), cut)
        << "the cut recording waits in the pending folder";
    EXPECT_FALSE(fs::exists(pending / "20240102030400.JPEG"));
    EXPECT_TRUE(fs::is_empty(own)) << "nothing left behind to be deleted";
}

// The quit stops a recording and starts none: a record press held while the
// camera is set up again when SIGTERM comes, and record pressed again and
// again while the quit waits for the movie just stopped, as the window still
// shows, leave the library with that one movie. Guards against a held press
// the camera took once it was ready during the quit, and against presses
// during the quit's wait, each of which started a recording that the quit
// then stopped (movies of a few frames, or "nothing recorded"). The window
// says what it saves after SIGTERM as after a close, and its cover takes
// those presses now; the camera screen would refuse them too.
TEST(ApplicationQuit, ARecordPressHeldOrMadeDuringTheQuitStartsNoRecording) {
    test::TemporaryDirectory scratch;
    const DriverHome home(scratch.path());
    test::PrivateSoundServer sound;
    if (!sound.isRunning())
        GTEST_SKIP() << "no private sound server: " << sound.problem();
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("LUMO_DRIVER_PRESS_DURING_QUIT"), QStringLiteral("1"));
    std::string output;
    ASSERT_NO_FATAL_FAILURE(runDriver(home.environment(variables), output));
    ASSERT_NE(output.find("driver: the press waits"), std::string::npos) << "the press was not held\n" << output;
    EXPECT_NE(output.find("driver: record pressed during the quit"), std::string::npos)
        << "nothing was pressed while the quit waited\n" << output;
    EXPECT_NE(output.find("starts nothing: the application is quitting"), std::string::npos)
        << "the held press was not said to start nothing\n" << output;
    EXPECT_NE(output.find("driver: the window says: Saving video…"), std::string::npos)
        << "after SIGTERM the window did not say what the quit waits for\n" << output;
    EXPECT_EQ(output.find("driver: the window went while the movie was being saved"), std::string::npos) << output;
    EXPECT_EQ(output.find("nothing recorded"), std::string::npos) << output;

    const auto found = home.media(PhotoMediaType::video);
    ASSERT_TRUE(found.ok()) << found.error().description << "\n" << output;
    const auto& movies = found.value();
    ASSERT_EQ(movies.size(), 1u) << "only the movie stopped before the quit\n" << output;
    const auto views = test::decodeAllViews(movies[0].path);
    ASSERT_EQ(views.size(), 2u) << movies[0].path;
    EXPECT_GT(views.begin()->second.size(), 0u);
    EXPECT_EQ(views.begin()->second.size(), views.rbegin()->second.size());
    EXPECT_TRUE(!fs::exists(home.pending()) || fs::is_empty(home.pending())) << "a capture waits in the pending folder";
}

}  // namespace
}  // namespace lumo
