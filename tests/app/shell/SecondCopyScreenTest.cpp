// A second copy of the application, started while the first is saving
// before it closes, through both real processes: the first takes a photo
// and its window is closed while the camera still owes the photo (held until
// the test lets it come), so that its quit waits with the library held; the
// second starts meanwhile in the same home. The second says, as a notice and
// not as a fault, that the other window is still saving and that the
// library opens here once it is done; once the first has saved the photo
// and ended, the library opens to the second and the notice goes. Guards
// against a copy that told the user the library cannot be opened (in red,
// with a path and a process number) while the first only finished its save.

#include "app/support/ChildApplicationEnvironment.h"
#include "photos/PhotoLibrary.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsStorage.h"
#include "shell/PhotoLibrarySetup.h"
#include "support/HangBound.h"
#include "support/PrivateSoundServer.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;

// A driver started in `environment`, its output read as it comes.
class DriverProcess {
public:
    DriverProcess(const QString& driver, const QProcessEnvironment& environment) {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(driver, {});
        m_started = m_process.waitForStarted(test::kHangMs);
    }
    ~DriverProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(test::kHangMs);
        }
    }
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    bool started() const { return m_started; }

    // Whether the output holds `text` within `boundMs`.
    bool says(const std::string& text, int boundMs = test::kHangMs) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            read();
            if (m_output.find(text) != std::string::npos)
                return true;
            const qint64 left = boundMs - clock.elapsed();
            if (left <= 0 || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(int(std::min<qint64>(left, 1000)));
        }
    }

    // Ended by itself with exit code 0 within `boundMs`.
    bool endsWell(int boundMs) {
        const bool ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(boundMs);
        read();
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    const std::string& output() {
        read();
        return m_output;
    }

private:
    void read() { m_output += m_process.readAll().toStdString(); }

    QProcess m_process;
    std::string m_output;
    bool m_started = false;
};

const std::string kStillSaving =
    "Another window of Lumo Stereo Shooter is still saving before it closes. The photo library opens here once it is "
    "done.";

TEST(SecondCopy, StartedWhileTheFirstSavesBeforeClosingSaysSoAndOpensTheLibraryOnceItHasEnded) {
    test::PrivateSoundServer sound;
    if (!sound.isRunning())
        GTEST_SKIP() << "no private sound server: " << sound.problem();
    test::TemporaryDirectory scratch;
    // One user's home for both copies: straight into the camera in photo
    // mode, on the synthetic camera, with the library granted.
    const fs::path home = scratch.path() / "home";
    const fs::path config = home / "config";
    const fs::path data = home / "data";
    const fs::path runtime = home / "runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    fs::create_directories(home / "tmp");
    {
        SettingsStore store(QString::fromStdString((config / "Lumo" / "Lumo Stereo Shooter" / "settings.ini").string()));
        SettingsModel record = SettingsModel::defaultSettings();
        record.directlyLaunchCamera = true;
        record.defaultCameraMode = CameraMode::photo;
        SettingsStorage::saveSettings(store, record, QString::fromLatin1(SettingsStorage::kSettingsKey));
        ASSERT_TRUE(store.setValue(QStringLiteral("camera/syntheticStereoCamera"), true));
        ASSERT_TRUE(store.setValue(QStringLiteral("permissions/photoLibrary"), QStringLiteral("authorized")));
    }
    const QProcessEnvironment environment =
        test::childApplicationEnvironment({home, home / "tmp", config, data, home / "cache", runtime});

    // The first: the shutter, then its window closed while the photo is owed.
    const fs::path photoComes = scratch.path() / "the photo comes";
    QProcessEnvironment firstVariables = environment;
    firstVariables.insert(QStringLiteral("LUMO_DRIVER_CLOSE_WINDOW"), QStringLiteral("1"));
    firstVariables.insert(QStringLiteral("LUMO_DRIVER_PHOTO_HELD_UNTIL"), QString::fromStdString(photoComes.string()));
    DriverProcess first(QStringLiteral(LUMO_QUIT_AFTER_PHOTO_DRIVER), firstVariables);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(first.says("driver: the window says: Saving 1 photo before closing…", 240000))
        << "the first copy's quit never waited for its photo\n" << first.output();

    // The second, started while the first saves before it closes.
    DriverProcess second(QStringLiteral(LUMO_SECOND_COPY_DRIVER), environment);
    ASSERT_TRUE(second.started());
    const bool saidSaving = second.says("driver: the window says (#3a3a3c): " + kStillSaving + "\n");
    std::ofstream{photoComes};  // the camera delivers the photo, the first saves it and ends
    EXPECT_TRUE(saidSaving) << "the second copy never said the other window is still saving\n" << second.output();

    EXPECT_TRUE(first.endsWell(240000)) << first.output();
    EXPECT_TRUE(second.says("driver: the library opened"))
        << "the library never opened to the second copy\n" << second.output();
    EXPECT_TRUE(second.says("driver: the banner went")) << second.output();
    EXPECT_TRUE(second.endsWell(test::kHangMs)) << second.output();
    const std::string& said = second.output();
    EXPECT_EQ(said.find("cannot be opened"), std::string::npos) << said;
    EXPECT_EQ(said.find("(#d0302c)"), std::string::npos) << "something was said as a fault\n" << said;

    // The first's photo is in the library, once.
    PhotoLibrary::Options options;
    options.folder = (data / "LumoStereoShooter" / "PhotoLibrary").string();
    options.mediaFolder = (home / "Pictures" / PhotoLibrarySetup::kMediaFolderName).string();
    auto opened = PhotoLibrary::open(options);
    ASSERT_TRUE(opened.ok()) << opened.error().description;
    PhotoFetchOptions images;
    images.mediaType = PhotoMediaType::image;
    EXPECT_EQ(opened.value()->fetchAssets(images).value().size(), 1u) << first.output();
}

}  // namespace
}  // namespace lumo
