// Quitting right after the shutter, through the whole application: the
// process starts as main starts it, in the camera's photo mode on the
// synthetic camera; the shutter is pressed and SIGTERM comes at once, or a
// second later, while the camera takes the photo, or the window is closed
// while the camera still owes it. Each time the process ends
// by itself and the library holds the stereo photo with both of its images;
// nothing waits in the pending folder and nothing is left in the temporary
// directory. Guards against a quit that did not wait for a photo the camera
// had not delivered yet (the photo was lost), and against photo work that
// asked the GUI thread for the orientation after its event loop had ended
// (the process never ended).

#include "app/support/ChildApplicationEnvironment.h"
#include "photos/PhotoLibrary.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsStorage.h"
#include "shell/PhotoLibrarySetup.h"
#include "support/HangBound.h"
#include "support/PrivateSoundServer.h"
#include "support/StillImageProbe.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;

bool isEmptyOrMissing(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

// The driver run once in a home of its own under `scratch`, straight into
// the camera in photo mode on the synthetic camera with the library
// granted, with `variables` added to its environment; it is waited for
// until it ends by itself.
class QuitRun {
public:
    QuitRun(const fs::path& scratch, const QProcessEnvironment& variables) : m_home(scratch / "home") {
        const fs::path config = m_home / "config";
        const fs::path runtime = m_home / "runtime";
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        fs::create_directories(sharedTemporary());
        {
            SettingsStore store(
                QString::fromStdString((config / "Lumo" / "Lumo Stereo Shooter" / "settings.ini").string()));
            SettingsModel record = SettingsModel::defaultSettings();
            record.directlyLaunchCamera = true;
            record.defaultCameraMode = CameraMode::photo;
            SettingsStorage::saveSettings(store, record, QString::fromLatin1(SettingsStorage::kSettingsKey));
            EXPECT_TRUE(store.setValue(QStringLiteral("camera/syntheticStereoCamera"), true));
            EXPECT_TRUE(store.setValue(QStringLiteral("permissions/photoLibrary"), QStringLiteral("authorized")));
        }
        QProcessEnvironment environment =
            test::childApplicationEnvironment({m_home, sharedTemporary(), config, data(), m_home / "cache", runtime});
        environment.insert(variables);
        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::MergedChannels);
        application.start(QStringLiteral(LUMO_QUIT_AFTER_PHOTO_DRIVER), {});
        if (!application.waitForStarted(test::kHangMs)) {
            m_output = application.errorString().toStdString();
            return;
        }
        // A process that never ends fails here rather than holding up the run.
        m_ended = application.waitForFinished(240000);
        m_endedAt = std::chrono::steady_clock::now();
        if (!m_ended) {
            application.kill();
            application.waitForFinished(10000);
        }
        m_output = application.readAll().toStdString();
        m_endedWell = m_ended && application.exitStatus() == QProcess::NormalExit && application.exitCode() == 0;
    }

    bool ended() const { return m_ended; }
    // How long the process ran on after the driver's quit ("driver: quit at MS").
    std::optional<std::chrono::milliseconds> ranOnAfterTheQuit() const {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("driver: quit at (\\d+)")).match(QString::fromStdString(m_output));
        if (!match.hasMatch())
            return std::nullopt;
        const std::chrono::steady_clock::time_point at{std::chrono::milliseconds(match.captured(1).toLongLong())};
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_endedAt - at);
    }
    // Ended by itself with exit code 0.
    bool endedWell() const { return m_endedWell; }
    const std::string& output() const { return m_output; }
    // How many times the output holds `text`.
    int count(const std::string& text) const {
        int found = 0;
        for (size_t at = m_output.find(text); at != std::string::npos; at = m_output.find(text, at + text.size()))
            ++found;
        return found;
    }

    // The photos in the library.
    size_t photos() const {
        PhotoLibrary::Options options;
        options.folder = (data() / "LumoStereoShooter" / "PhotoLibrary").string();
        options.mediaFolder = (m_home / "Pictures" / PhotoLibrarySetup::kMediaFolderName).string();
        auto opened = PhotoLibrary::open(options);
        if (!opened.ok())
            return 0;
        PhotoFetchOptions images;
        images.mediaType = PhotoMediaType::image;
        return opened.value()->fetchAssets(images).value().size();
    }

    // The library holds one stereo photo with both of its images, nothing
    // waits in the pending folder and nothing is left in the temporary
    // directory.
    void expectThePhotoInTheLibraryAndNothingLeft() const {
        PhotoLibrary::Options options;
        options.folder = (data() / "LumoStereoShooter" / "PhotoLibrary").string();
        options.mediaFolder = (m_home / "Pictures" / PhotoLibrarySetup::kMediaFolderName).string();
        auto opened = PhotoLibrary::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().description << "\n" << m_output;
        PhotoFetchOptions images;
        images.mediaType = PhotoMediaType::image;
        const auto photos = opened.value()->fetchAssets(images).value();
        ASSERT_EQ(photos.size(), 1u) << "the photo is in the library\n" << m_output;
        EXPECT_TRUE(photos[0].isSpatial()) << photos[0].path;
        const test::HeifProbe probe = test::probeHeif(photos[0].path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        EXPECT_EQ(probe.images.size(), 2u);
        ASSERT_EQ(probe.groups.size(), 1u);
        EXPECT_EQ(probe.groups[0].type, "ster");

        EXPECT_TRUE(isEmptyOrMissing(data() / "Lumo" / "Lumo Stereo Shooter" / "PendingCaptures"));
        EXPECT_TRUE(isEmptyOrMissing(sharedTemporary() / ("Lumo Stereo Shooter-" + std::to_string(::getuid()))))
            << "nothing left behind in the temporary directory";
    }

private:
    fs::path data() const { return m_home / "data"; }
    fs::path sharedTemporary() const { return m_home / "tmp"; }

    fs::path m_home;
    bool m_ended = false;
    std::chrono::steady_clock::time_point m_endedAt;
    bool m_endedWell = false;
    std::string m_output;
};

TEST(ApplicationQuit, APhotoTakenRightBeforeQuittingIsInTheLibraryAndTheProcessEnds) {
    struct Case {
        const char* name;
        int quitAfterMs;
    };
    const Case cases[] = {{"at the press", 0}, {"a second after", 1000}};

    // A sound server with its microphone, so the camera asks for no permission it cannot get.
    test::PrivateSoundServer sound;
    if (!sound.isRunning())
        GTEST_SKIP() << "no private sound server: " << sound.problem();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory scratch;
        QProcessEnvironment variables;
        variables.insert(QStringLiteral("LUMO_DRIVER_QUIT_AFTER_MS"), QString::number(c.quitAfterMs));
        const QuitRun run(scratch.path(), variables);
        ASSERT_TRUE(run.ended()) << "the process did not end after SIGTERM\n" << run.output();
        ASSERT_TRUE(run.endedWell()) << run.output();
        EXPECT_NE(run.output().find("driver: shutter pressed"), std::string::npos) << run.output();
        run.expectThePhotoInTheLibraryAndNothingLeft();
    }
}

// The window closed while the camera still owes the photo (it comes four
// seconds after the press): the window stays, its status strip says what
// the quit waits for, then the photo is in the library and the process ends
// by itself. Guards against a window that went silent (or went) while the
// quit waited, which a user takes for a hang and forces, losing the photo.
TEST(ApplicationQuit, ClosingTheWindowWithAPhotoOnItsWaySaysSoUntilItIsSaved) {
    test::PrivateSoundServer sound;
    if (!sound.isRunning())
        GTEST_SKIP() << "no private sound server: " << sound.problem();
    test::TemporaryDirectory scratch;
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("LUMO_DRIVER_CLOSE_WINDOW"), QStringLiteral("1"));
    variables.insert(QStringLiteral("LUMO_DRIVER_PHOTO_DELAY_MS"), QStringLiteral("4000"));
    const QuitRun run(scratch.path(), variables);
    ASSERT_TRUE(run.ended()) << "the process did not end after its window was closed\n" << run.output();
    ASSERT_TRUE(run.endedWell()) << run.output();
    EXPECT_NE(run.output().find("driver: shutter pressed"), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("driver: the window says: Saving 1 photo before closing…"), std::string::npos)
        << "the window did not say what the quit waits for\n" << run.output();
    run.expectThePhotoInTheLibraryAndNothingLeft();
}

// The shutter pressed while the camera is set up again (right after a
// switch of 2D/3D, say), then the quit at once, by SIGTERM or by closing the
// window: the press waits for the camera as a photo on its way does, the
// window saying so, and the camera takes it once it is ready; the photo is
// in the library and the process ends by itself. Guards against a held
// press that a quit dropped without a word.
TEST(ApplicationQuit, AShutterPressHeldWhileTheCameraIsSetUpIsTakenBeforeTheProcessEnds) {
    test::PrivateSoundServer sound;
    if (!sound.isRunning())
        GTEST_SKIP() << "no private sound server: " << sound.problem();
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "the window closed" : "SIGTERM");
        test::TemporaryDirectory scratch;
        QProcessEnvironment variables;
        variables.insert(QStringLiteral("LUMO_DRIVER_PRESS_WHILE_SET_UP"), QStringLiteral("1"));
        if (closeWindow)
            variables.insert(QStringLiteral("LUMO_DRIVER_CLOSE_WINDOW"), QStringLiteral("1"));
        const QuitRun run(scratch.path(), variables);
        ASSERT_TRUE(run.ended()) << "the process did not end after the quit\n" << run.output();
        ASSERT_TRUE(run.endedWell()) << run.output();
        ASSERT_EQ(run.count("driver: the press waits"), 1) << "the camera took the press at once\n" << run.output();
        EXPECT_EQ(run.count("takes no photo"), 0) << run.output();
        if (closeWindow) {
            EXPECT_NE(run.output().find("driver: the window says: Saving 1 photo before closing…"), std::string::npos)
                << "the window did not say what the quit waits for\n" << run.output();
        }
        run.expectThePhotoInTheLibraryAndNothingLeft();
    }
}

// A shutter press held while the camera is set up, and a quit (the window
// closed) while the camera is never ready: the window says that it saves the
// photo until the quit's bound (30 s), the process then ends without the
// photo, within 40 s of the quit even while the camera's start is held for
// 90 s, and the next start says once, in the window, that the photo is lost;
// the start after says nothing more. Guards against a press given up with a
// log line only (its name removed, nothing left for a start to say), and
// against a process that lived on, holding the library, until the camera's
// start returned.
TEST(ApplicationQuit, AHeldShutterPressTheQuitGivesUpOnIsSaidAtTheNextStart) {
    constexpr std::chrono::seconds kQuitBound{40};
    struct Case {
        const char* name;
        int cameraHeldMs;  // 0: until the press is given up
    };
    const Case cases[] = {{"the camera ready once the press is given up", 0},
                          {"the camera's start held 90 s", 90000}};
    test::PrivateSoundServer sound;
    if (!sound.isRunning())
        GTEST_SKIP() << "no private sound server: " << sound.problem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory scratch;
        QProcessEnvironment variables;
        variables.insert(QStringLiteral("LUMO_DRIVER_PRESS_WHILE_SET_UP"), QStringLiteral("1"));
        variables.insert(QStringLiteral("LUMO_DRIVER_CAMERA_NEVER_READY"), QStringLiteral("1"));
        variables.insert(QStringLiteral("LUMO_DRIVER_CLOSE_WINDOW"), QStringLiteral("1"));
        if (c.cameraHeldMs > 0)
            variables.insert(QStringLiteral("LUMO_DRIVER_CAMERA_HELD_MS"), QString::number(c.cameraHeldMs));
        const QuitRun run(scratch.path(), variables);
        ASSERT_TRUE(run.ended()) << "the process did not end after the quit\n" << run.output();
        ASSERT_TRUE(run.endedWell()) << run.output();
        const auto took = run.ranOnAfterTheQuit();
        ASSERT_TRUE(took) << run.output();
        EXPECT_LE(*took, kQuitBound) << "the process ran on " << took->count() << " ms after the quit\n"
                                     << run.output();
        std::printf("%s: ended %lld ms after the quit\n", c.name, static_cast<long long>(took->count()));
        ASSERT_EQ(run.count("driver: the press waits"), 1) << "the camera took the press at once\n" << run.output();
        EXPECT_NE(run.output().find("driver: the window says: Saving 1 photo before closing…"), std::string::npos)
            << run.output();
        EXPECT_EQ(run.count("takes no photo: the camera was not ready"), 1) << run.output();
        EXPECT_EQ(run.photos(), 0u);

        QProcessEnvironment next;
        next.insert(QStringLiteral("LUMO_DRIVER_AWAIT_RECOVERY"), QStringLiteral("1"));
        QProcessEnvironment said = next;
        said.insert(QStringLiteral("LUMO_DRIVER_AWAIT_TEXT"), QStringLiteral("could not be recovered"));
        const QuitRun first(scratch.path(), said);
        ASSERT_TRUE(first.endedWell()) << "the next start did not say the photo was lost\n" << first.output();
        EXPECT_EQ(first.count("driver: the window says: A photo being saved when the program was ended could not be "
                              "recovered"),
                  1)
            << first.output();
        const QuitRun second(scratch.path(), next);
        ASSERT_TRUE(second.endedWell()) << second.output();
        EXPECT_EQ(second.count("could not be recovered"), 0) << "said again at a later start\n" << second.output();
        EXPECT_EQ(second.photos(), 0u);
    }
}

// A process killed at the press of the shutter (SIGKILL right after it, as a
// force-quit does) or a second later, while the photo is made: the next
// start says that the photo was lost, once, in the window (unless the photo
// was written whole by then: it is then in the library, and nothing is
// said), and the start after says nothing more. Guards against a photo whose
// name was made only once its frames came, so that a kill before then left
// nothing for the next start to say.
TEST(ApplicationQuit, APhotoKilledAfterThePressIsSaidOnceAtTheNextStart) {
    struct Case {
        const char* name;
        int killAfterMs;
    };
    const Case cases[] = {{"at the press", 0}, {"a second after", 1000}};
    test::PrivateSoundServer sound;
    if (!sound.isRunning())
        GTEST_SKIP() << "no private sound server: " << sound.problem();
    // What the recovery logs as it finds the photo lost, and what the window says then.
    const std::string logged = "A photo being saved when its process was ended could not be recovered";
    const std::string said = "driver: the window says: A photo being saved when the program was ended could not be "
                             "recovered";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryDirectory scratch;
        QProcessEnvironment killed;
        killed.insert(QStringLiteral("LUMO_DRIVER_KILL"), QStringLiteral("1"));
        killed.insert(QStringLiteral("LUMO_DRIVER_QUIT_AFTER_MS"), QString::number(c.killAfterMs));
        const QuitRun press(scratch.path(), killed);
        ASSERT_TRUE(press.ended()) << press.output();
        ASSERT_NE(press.output().find("driver: shutter pressed"), std::string::npos) << press.output();
        ASSERT_FALSE(press.endedWell()) << "the process was not killed\n" << press.output();

        // Killed at the press, the photo cannot have been written: the window
        // must say it. A second later it may have been written whole, and is
        // then saved instead; the start's recovery has decided which once it
        // has ended.
        QProcessEnvironment recovering;
        recovering.insert(QStringLiteral("LUMO_DRIVER_AWAIT_RECOVERY"), QStringLiteral("1"));
        QProcessEnvironment next = recovering;
        if (c.killAfterMs == 0)
            next.insert(QStringLiteral("LUMO_DRIVER_AWAIT_TEXT"), QStringLiteral("could not be recovered"));
        const QuitRun first(scratch.path(), next);
        ASSERT_TRUE(first.endedWell()) << "the next start did not say the photo was lost\n" << first.output();
        const size_t saved = first.photos();
        EXPECT_EQ(first.count(logged) + int(saved), 1) << "the photo is neither said lost nor saved, or both\n"
                                                        << first.output();
        if (c.killAfterMs == 0)
            EXPECT_EQ(first.count(said), 1) << first.output();

        const QuitRun second(scratch.path(), recovering);
        ASSERT_TRUE(second.endedWell()) << second.output();
        EXPECT_EQ(second.count("could not be recovered"), 0) << "said again at a later start\n" << second.output();
        EXPECT_EQ(second.photos(), saved);
    }
}

}  // namespace
}  // namespace lumo
