// Delivery from the synthetic stereo camera through the session manager at
// 1080p and 60 frames a second, recording off, preview on: pairs formed and
// frames shown by the preview per second, against the camera's own
// production in the same run.

#include "settings/SettingsModel.h"
#include "support/RunningSyntheticCamera.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace lumo;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    constexpr const char* kGoal =
        "Delivery at 1080p 60 fps from the synthetic camera, recording off, preview on: pairs paired and previewed per "
        "second against the camera's own production rate in the same run: at least 0.98";

    auto model = std::make_unique<CameraInfoModel>(SettingsModel::defaultSettings());
    model->setIs2D(false);
    model->setCameraCompatibilityMode(CameraCompatibilityMode::perfect);
    model->setMode(CameraMode::video);
    model->setPreviewResolution(CameraResolution::res_1080);
    model->setFps(CameraFPS::fps_60);
    model->setVideoStabilization(false);
    model->setVideoHDR(false);
    // The display takes every frame as it comes, as a screen at the camera's rate would.
    bench::RunningSyntheticCamera camera(std::move(model));
    // Settle, then measure over a window.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int64_t produced0 = camera.backend().framesProduced();
    const int64_t paired0 = camera.manager().pairedCount();
    const int64_t shown0 = camera.preview().shownFrameCount();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double produced = double(camera.backend().framesProduced() - produced0) / elapsed;
    const double paired = double(camera.manager().pairedCount() - paired0) / elapsed;
    const double shown = double(camera.preview().shownFrameCount() - shown0) / elapsed;
    camera.stopRunning();

    const double ratio = produced > 0 ? std::min(paired, shown) / produced : 0;
    std::printf("goal: %s\n", kGoal);
    std::printf("camera %.1f pairs/s, paired %.1f/s, previewed %.1f/s: ratio %.3f, goal %s\n", produced, paired,
                shown, ratio, ratio >= 0.98 ? "met" : "NOT met");
    return ratio >= 0.98 ? 0 : 2;
}
