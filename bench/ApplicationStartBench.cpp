// From process start to the first rendered frame: the application with the
// home screen as its root, the application with the camera screen as its
// root (until the first preview frame from the synthetic camera is shown),
// and a bare Qt Quick window with one rectangle, each started as a new
// process of this same executable, interleaved, in the same run. Run it
// under a display (Xvfb).

#include "shell/AppQmlModules.h"
#include "PermissionsKit/LinuxPermissionPlatform.h"
#include "preview/CameraPreviewView.h"
#include "preview/SampleBufferDisplayLayer.h"
#include "preview/SpatialPreviewView.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsStorage.h"
#include "shell/LumoStereoShooterApp.h"
#include "system/SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace lumo;

namespace {

constexpr const char* kGoal =
    "From process start to the first rendered frame, with the home root and with the camera root (first preview "
    "frame from the synthetic camera), against a minimal Qt Quick window with one rectangle started the same way in "
    "the same run: home at most 2×, camera at most 3× the bare window.";

// Prints the line the parent process waits for. The flush matters because stdout is a pipe here
// and would otherwise hold the text back in its buffer.
void announceReady() {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
}

// The baseline child: the smallest window that still loads QML and draws. If the QML gives no
// window it returns 1 without reporting, which the parent counts as a failed start.
int runBareWindow(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        Window {
            width: 390; height: 844; visible: true; color: "black"
            Rectangle { anchors.centerIn: parent; width: 200; height: 200; color: "white" }
        }
    )");
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    // frameSwapped can be emitted from the render thread; the queued connection runs the lambda on
    // the application's thread, once the event loop is running. A second frame before the exit may
    // print the line again, which does no harm since the parent only looks for its first
    // appearance.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &application,
        [] {
            announceReady();
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    return application.exec();
}

// Runs the real application with a callback that receives its window. With the home root the first
// swapped frame is enough; with the camera root a swapped frame may still lack a camera picture,
// so the callback waits for the preview layer instead.
int runApplication(int argc, char** argv, bool cameraRoot) {
    return LumoStereoShooterApp::main(argc, argv, [cameraRoot](QQuickWindow* window) {
        if (!cameraRoot) {
            QObject::connect(
                window, &QQuickWindow::frameSwapped, window,
                [] {
                    announceReady();
                    QCoreApplication::exit(0);
                },
                Qt::QueuedConnection);
            return;
        }
        // The preview may not exist yet when the window arrives, so it is looked up again on each
        // tick. The 2 ms interval adds only about that much to the measured time. The timer
        // belongs to the window and goes with it.
        auto* poll = new QTimer(window);
        poll->setInterval(2);
        QObject::connect(poll, &QTimer::timeout, window, [window, poll] {
            auto* preview = window->findChild<CameraPreviewView*>(QStringLiteral("preview"));
            // The order of the tests matters: the view, then its inner view, and only then the
            // layer's count of shown frames.
            if (!preview || !preview->previewView() || preview->previewView()->displayLayer()->shownFrameCount() < 1)
                return;
            poll->stop();
            announceReady();
            QCoreApplication::exit(0);
        });
        poll->start();
    });
}

// One start of a child process; milliseconds until it reported its first frame, or -1.
double timeStart(const QString& mode, const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QDir folder(home);
    // Each mode gets its own folders, so a child reads the settings prepareFolder wrote there and
    // leaves the user's own configuration and caches alone.
    environment.insert("TMPDIR", folder.filePath("tmp"));
    environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
    environment.insert("XDG_DATA_HOME", folder.filePath("data"));
    environment.insert("XDG_CACHE_HOME", folder.filePath("cache"));
    // A value inherited from the calling shell must not reach the child and change what is
    // measured.
    environment.remove("LUMO_CAPTURE_BACKEND");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    // The clock starts before the process does, so process creation and library loading are part
    // of the figure.
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    double elapsedMs = -1;
    QByteArray output;
    // Gives up after about 60 s. The 200 ms wait returns as soon as output arrives, so it does not
    // set the resolution of the result. Output is collected across reads because the line may come
    // in pieces.
    while (timer.elapsed() < 60000) {
        child.waitForReadyRead(200);
        output += child.readAllStandardOutput();
        if (output.contains("ready\n")) {
            elapsedMs = timer.nsecsElapsed() / 1e6;
            break;
        }
        // Tested after reading, so a child that reported and has already exited still counts; one
        // that ended silently leaves -1.
        if (child.state() == QProcess::NotRunning)
            break;
    }
    // A child that reported exits by itself; only a silent one is told to stop. Either has 30 s to
    // end before it is killed, so no child runs on into the next measurement.
    if (elapsedMs < 0)
        child.terminate();
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
    }
    return elapsedMs;
}

// Takes a copy, so the caller's order is kept. An even count gives the upper of the two middle
// values: four values give the third smallest. An empty list gives -1.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void prepareFolder(const QString& home, bool cameraRoot) {
    QDir(home).mkpath(QStringLiteral("tmp"));
    // This path must match the XDG_CONFIG_HOME that timeStart sets, the "config" folder under the
    // same home, or the child would not find these settings.
    const QString storeFile = QDir(home).filePath(QStringLiteral("config/Lumo/Lumo Stereo Shooter/settings.ini"));
    SettingsStore store(storeFile);
    SettingsModel record = SettingsModel::defaultSettings();
    // This one setting decides which root screen the child opens with.
    record.directlyLaunchCamera = cameraRoot;
    SettingsStorage::saveSettings(store, record, QString::fromLatin1(SettingsStorage::kSettingsKey));
    // The camera this desktop has: the synthetic stereo camera, chosen as a user would.
    store.setValue(QString::fromLatin1(LinuxPermissionPlatform::kSyntheticCameraKey), true);
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before the parent's QCoreApplication is made, since a child creates its own
    // application object and a process may have only one.
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0) {
        if (std::strcmp(argv[2], "bare") == 0)
            return runBareWindow(argc, argv);
        return runApplication(argc, argv, std::strcmp(argv[2], "camera") == 0);
    }
    QCoreApplication application(argc, argv);
    // Text that is no number reads as 0 and is raised to 1, as are negative counts; no argument
    // means 5.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir folder;
    const QString homeFolder = QDir(folder.path()).filePath(QStringLiteral("home"));
    const QString cameraFolder = QDir(folder.path()).filePath(QStringLiteral("camera"));
    const QString bareFolder = QDir(folder.path()).filePath(QStringLiteral("bare"));
    prepareFolder(homeFolder, false);
    prepareFolder(cameraFolder, true);
    prepareFolder(bareFolder, false);

    // One start of each first, so every later start finds warm caches alike.
    timeStart(QStringLiteral("bare"), bareFolder);
    // The results of these warm-up starts are dropped.
    timeStart(QStringLiteral("home"), homeFolder);
    timeStart(QStringLiteral("camera"), cameraFolder);
    std::vector<double> bare;
    std::vector<double> home;
    std::vector<double> camera;
    // Taking the three modes in turn spreads any drift in the machine's load over all of them
    // alike.
    for (int i = 0; i < runs; ++i) {
        bare.push_back(timeStart(QStringLiteral("bare"), bareFolder));
        home.push_back(timeStart(QStringLiteral("home"), homeFolder));
        camera.push_back(timeStart(QStringLiteral("camera"), cameraFolder));
    }
    // Each list is searched for -1 because a median can hide one: -1, 300, 310, 320, 330 still
    // gives 310.
    const bool failed = std::any_of(bare.begin(), bare.end(), [](double v) { return v < 0; }) ||
                        std::any_of(home.begin(), home.end(), [](double v) { return v < 0; }) ||
                        std::any_of(camera.begin(), camera.end(), [](double v) { return v < 0; });
    const double bareMs = median(bare);
    const double homeMs = median(home);
    const double cameraMs = median(camera);
    // For example, 200 ms bare and 350 ms home give 1.75, within the limit of 2. After a failed
    // start the ratios mean nothing, and the return below comes before they are printed.
    const double homeRatio = homeMs / bareMs;
    const double cameraRatio = cameraMs / bareMs;

    std::printf("Goal: %s\n", kGoal);
    std::printf("Median of %d starts each: bare window %.0f ms, home root %.0f ms, camera root %.0f ms\n", runs, bareMs,
                homeMs, cameraMs);
    if (failed) {
        std::printf("A start did not report its first frame: goal not measured\n");
        return 1;
    }
    std::printf("Home root: %.2f× the bare window (at most 2×): %s\n", homeRatio, homeRatio <= 2.0 ? "met" : "not met");
    std::printf("Camera root: %.2f× the bare window (at most 3×): %s\n", cameraRatio,
                cameraRatio <= 3.0 ? "met" : "not met");
    // A missed goal is only printed; the exit code is 1 only when a start failed.
    return 0;
}
