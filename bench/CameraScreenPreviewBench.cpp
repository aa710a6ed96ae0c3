// The camera screen's preview on the synthetic stereo camera at 1080p and
// 30 frames a second, in a window: frames shown by the preview item against
// frames the camera delivered, idle and then while a stereo movie records,
// in the same run. Run it under a display (Xvfb).

#include "camera/SyntheticStereoCameraBackend.h"
#include "saving/PhotoLibraryStorage.h"
#include "photos/FixedPhotoLibraryAuthorization.h"
#include "photos/PhotoLibrary.h"
#include "preview/CameraPreviewView.h"
#include "preview/SampleBufferDisplayLayer.h"
#include "preview/SpatialPreviewView.h"
#include "screen/CameraView.h"
#include "screen/ManagedCameraSession.h"
#include "session/CameraSessionManager.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsViewModel.h"
#include "system/SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>

using namespace lumo;

namespace {

// Waits by running the event loop in slices of up to 10 ms rather than sleeping, since the window
// can only draw, and queued signals can only arrive, while this thread handles events.
void spinFor(double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Checks the condition once more after the deadline, so a change made by the last round of events
// still counts. The result is false only if the condition does not hold on return.
bool spinUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    // Length of each of the two measuring windows. Text that atof cannot read gives 0, and spinFor
    // then returns at once.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    constexpr const char* kGoal =
        "Preview from the synthetic camera at 1080p 30 fps under Xvfb, idle and while recording 720p stereo, in the "
        "same run: frames shown against frames delivered at least 0.95 idle and 0.9 while recording (the preview "
        "never starves behind the encoder).";

    // Declared ahead of the store, view and window, so it is destroyed after them and their files
    // stay in place until they are gone.
    QTemporaryDir folder;
    PhotoLibrary::Options options;
    options.folder = QDir(folder.path()).filePath(QStringLiteral("library")).toStdString();
    options.authorization = std::make_shared<FixedPhotoLibraryAuthorization>(PhotoAuthorizationStatus::authorized);
    PhotoLibraryStorage::setLibrary(PhotoLibrary::open(options).value());
    PhotoLibraryStorage::setPendingFolder(QDir(folder.path()).filePath(QStringLiteral("pending")));
    SettingsStore store(QDir(folder.path()).filePath(QStringLiteral("settings.ini")));
    SettingsViewModel settings(store);

    auto model = std::make_unique<CameraInfoModel>(SettingsModel::defaultSettings());
    model->setIs2D(false);
    model->setCameraCompatibilityMode(CameraCompatibilityMode::perfect);
    model->setMode(CameraMode::video);
    model->setPreviewResolution(CameraResolution::res_1080);
    model->setRecordResolution(CameraResolution::res_1080);
    model->setFps(CameraFPS::fps_30);
    model->setVideoStabilization(false);
    model->setVideoHDR(false);
    // The backend is shared with the manager so that main can go on reading its produced-frame
    // count.
    auto backend = std::make_shared<SyntheticStereoCameraBackend>(SyntheticStereoCameraBackend::Pacing::realTime);
    auto manager = std::make_unique<CameraSessionManager>(backend, std::move(model));
    manager->setAuthorization([] { return true; });
    // Taken before ownership moves into the session below; the recordingFinished connection needs
    // it later.
    CameraSessionManager* managerPointer = manager.get();
    CameraView::Environment environment;
    environment.settings = &settings;
    environment.temporaryFolder = folder.path();
    CameraView view(std::make_unique<ManagedCameraSession>(std::move(manager)), false, environment);

    QQuickWindow window;
    window.resize(390, 844);
    auto* preview = new CameraPreviewView(window.contentItem());
    preview->setSize(QSizeF(390, 520));
    preview->setScreen(&view);
    window.show();
    SampleBufferDisplayLayer& layer = *preview->previewView()->displayLayer();

    view.appear();
    // The view must have finished applying its settings and more than three frames must have been
    // shown; otherwise start-up time would count as lost frames.
    if (!spinUntil([&] { return !view.cameraInfo()->isUpdatingSettings() && layer.shownFrameCount() > 3; }, 15000)) {
        std::fprintf(stderr, "the preview did not start\n");
        return 1;
    }
    // Takes the difference of both counters over the same stretch, so earlier frames do not
    // matter. The parameter is a length in seconds and hides the QQuickWindow of the same name. If
    // 120 frames are delivered in 4 s and 114 shown, the result is 0.95. No delivered frames gives
    // 0, which misses the goal instead of dividing by zero.
    auto measure = [&](double window) {
        const int64_t delivered0 = backend->framesProduced();
        const int64_t shown0 = layer.shownFrameCount();
        spinFor(window);
        const int64_t delivered = backend->framesProduced() - delivered0;
        const int64_t shown = layer.shownFrameCount() - shown0;
        return delivered > 0 ? double(shown) / double(delivered) : 0.0;
    };
    spinFor(0.5);
    const double idle = measure(seconds);

    bool saved = false;
    // Connected before recording starts, so the signal cannot come before there is a listener.
    QObject::connect(managerPointer, &CameraSessionManager::recordingFinished, [&](bool) { saved = true; });
    view.toggleRecordAction();
    spinUntil([&] { return view.cameraInfo()->isRecording(); }, 5000);
    // Leaves the start of the recording out of the second window, as the half second before the
    // idle window does for the preview.
    spinFor(0.5);
    const double recording = measure(seconds);
    view.toggleRecordAction();
    spinUntil([&] { return saved; }, 60000);
    view.disappear();
    spinFor(0.5);
    // The storage is set through static calls, so it is emptied here, before the temporary folder
    // is removed at the end of main.
    PhotoLibraryStorage::setLibrary(nullptr);
    PhotoLibraryStorage::setPendingFolder({});

    const bool met = idle >= 0.95 && recording >= 0.9;
    std::printf("goal: %s\n", kGoal);
    std::printf("shown/delivered idle %.3f, while recording %.3f (recorded at 1080p, the smallest record size): goal %s\n",
                idle, recording, met ? "met" : "NOT met");
    // 2 means measured but below the goal; 1 is kept for a preview that never started.
    return met ? 0 : 2;
}
