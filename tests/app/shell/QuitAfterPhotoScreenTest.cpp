// Quitting right after the shutter, through the whole application: the
// process starts as main starts it, in the camera's photo mode on the
// synthetic camera; the shutter is pressed and SIGTERM comes at once, or a
// second later, while the camera takes the photo. Each time the process ends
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

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;

bool isEmptyOrMissing(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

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
        const fs::path home = scratch.path() / "home";
        const fs::path config = home / "config";
        const fs::path data = home / "data";
        const fs::path runtime = home / "runtime";
        const fs::path sharedTemporary = home / "tmp";
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        fs::create_directories(sharedTemporary);

        // Straight into the camera, in photo mode, on the synthetic camera, with the library granted.
        {
            SettingsStore store(
                QString::fromStdString((config / "Lumo" / "Lumo Stereo Shooter" / "settings.ini").string()));
            SettingsModel record = SettingsModel::defaultSettings();
            record.directlyLaunchCamera = true;
            record.defaultCameraMode = CameraMode::photo;
            SettingsStorage::saveSettings(store, record, QString::fromLatin1(SettingsStorage::kSettingsKey));
            ASSERT_TRUE(store.setValue(QStringLiteral("camera/syntheticStereoCamera"), true));
            ASSERT_TRUE(store.setValue(QStringLiteral("permissions/photoLibrary"), QStringLiteral("authorized")));
        }

        QProcessEnvironment environment =
            test::childApplicationEnvironment({home, sharedTemporary, config, data, home / "cache", runtime});
        environment.insert(QStringLiteral("LUMO_DRIVER_QUIT_AFTER_MS"), QString::number(c.quitAfterMs));
        QProcess application;
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::MergedChannels);
        application.start(QStringLiteral(LUMO_QUIT_AFTER_PHOTO_DRIVER), {});
        ASSERT_TRUE(application.waitForStarted(test::kHangMs)) << application.errorString().toStdString();
        // A process that never ends fails here rather than holding up the run.
        const bool ended = application.waitForFinished(240000);
        if (!ended) {
            application.kill();
            application.waitForFinished(10000);
        }
        const std::string output = application.readAll().toStdString();
        ASSERT_TRUE(ended) << "the process did not end after SIGTERM\n" << output;
        ASSERT_EQ(application.exitStatus(), QProcess::NormalExit) << output;
        ASSERT_EQ(application.exitCode(), 0) << output;
        EXPECT_NE(output.find("driver: shutter pressed"), std::string::npos) << output;

        PhotoLibrary::Options options;
        options.folder = (data / "LumoStereoShooter" / "PhotoLibrary").string();
        options.mediaFolder = (home / "Pictures" / PhotoLibrarySetup::kMediaFolderName).string();
        auto opened = PhotoLibrary::open(options);
        ASSERT_TRUE(opened.ok()) << opened.error().description << "\n" << output;
        PhotoFetchOptions images;
        images.mediaType = PhotoMediaType::image;
        const auto photos = opened.value()->fetchAssets(images).value();
        ASSERT_EQ(photos.size(), 1u) << "the photo is in the library\n" << output;
        EXPECT_TRUE(photos[0].isSpatial()) << photos[0].path;
        const test::HeifProbe probe = test::probeHeif(photos[0].path);
        ASSERT_TRUE(probe.ok()) << probe.error;
        EXPECT_EQ(probe.images.size(), 2u);
        ASSERT_EQ(probe.groups.size(), 1u);
        EXPECT_EQ(probe.groups[0].type, "ster");

        EXPECT_TRUE(isEmptyOrMissing(data / "Lumo" / "Lumo Stereo Shooter" / "PendingCaptures"));
        EXPECT_TRUE(isEmptyOrMissing(sharedTemporary / ("Lumo Stereo Shooter-" + std::to_string(::getuid()))))
            << "nothing left behind in the temporary directory";
    }
}

}  // namespace
}  // namespace lumo
