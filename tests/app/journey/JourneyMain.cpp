// main() of the journey tests: the application's own start-up in a fresh
// home folder, as a new user starts it on a desktop without a sound server
// (so without an audio input) and without an accelerometer, with the
// synthetic stereo camera allowed. The tests run inside its event loop once
// the window is there; the application then ends the way closing it does.
#include "app/journey/ApplicationJourney.h"
#include "shell/LumoStereoShooterApp.h"
#include "support/TemporaryDirectory.h"
#include "PermissionsKit/LinuxPermissionPlatform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlExtensionPlugin>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

Q_IMPORT_QML_PLUGIN(Lumo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_CameraPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_TranscodingPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EnginePlugin)

namespace {

namespace fs = std::filesystem;

// HOME and the XDG folders in `home`; no sound server; the synthetic camera
// allowed in the settings file, as the README says.
void freshHome(const fs::path& home) {
    const fs::path config = home / "config";
    const fs::path runtime = home / "runtime";
    fs::create_directories(config / "Lumo" / "Lumo Stereo Shooter");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(home / "tmp");
    std::ofstream(config / "Lumo" / "Lumo Stereo Shooter" / "settings.ini")
        << "[General]\n" << lumo::LinuxPermissionPlatform::kSyntheticCameraKey << "=true\n";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + (home / "no-sound-server").string()).c_str(), 1);
    ::unsetenv("LUMO_CAPTURE_BACKEND");
    ::unsetenv("LUMO_SYNTHETIC_MOTION");
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    // As in the other GUI tests: Mesa's software driver stays loaded so that
    // what it keeps carries its name.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    lumo::test::TemporaryDirectory home;
    freshHome(home.path());
    int result = 1;
    lumo::LumoStereoShooterApp::main(argc, argv, [&](QQuickWindow* window) {
        lumo::test::ApplicationJourney::setUp(window, home.path());
        QTimer::singleShot(0, [&] {
            result = RUN_ALL_TESTS();
            QCoreApplication::exit(result);
        });
    });
    return result;
}
