/*
 * Drives a camera session from a bench by turning its asynchronous callbacks into blocking calls.
 * Construction chains set-up into start and then pumps the Qt event loop until the session reports
 * that it runs; stopping waits the same way.
 */
#include "support/RunningSyntheticCamera.h"

#include "settings/SettingsModel.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace lumo::bench {

void runEvents(const std::function<bool()>& done) {
    // The condition is tested before each pass, so one that already holds runs no events. There is
    // no timeout: it must come true at some point.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void runEventsFor(std::chrono::milliseconds duration) {
    const auto start = std::chrono::steady_clock::now();
    runEvents([&] { return std::chrono::steady_clock::now() - start > duration; });
}

RunningSyntheticCamera::RunningSyntheticCamera(std::unique_ptr<CameraInfoModel> state)
    : m_backend(std::make_shared<SyntheticStereoCameraBackend>(SyntheticStereoCameraBackend::Pacing::realTime)),
      m_manager(m_backend, std::move(state)),
      m_preview(std::make_shared<SampleBufferDisplayLayer>()) {
    m_manager.setAuthorization([] { return true; });
    // The handler is stored in the layer itself, so it captures a raw pointer; a shared one would
    // keep the layer alive for ever.
    m_preview->setFrameAvailableHandler([raw = m_preview.get()] { raw->takeFrame(); });
    m_manager.setPreviewLayer(m_preview);
    m_manager.setupCamera([this](Status status) {
        if (!status.ok()) {
            std::fprintf(stderr, "set-up failed: %s\n", status.error().description.c_str());
            std::exit(1);
        }
        m_manager.startRunning([this] { m_running = true; });
    });
    runEvents([this] { return m_running; });
}

RunningSyntheticCamera::~RunningSyntheticCamera() {
    if (m_running)
        stopRunning();
}

std::unique_ptr<CameraInfoModel> RunningSyntheticCamera::videoState(bool stereo, CameraResolution resolution) {
    auto state = std::make_unique<CameraInfoModel>(SettingsModel::defaultSettings());
    state->setIs2D(!stereo);
    state->setCameraCompatibilityMode(CameraCompatibilityMode::perfect);
    state->setMode(CameraMode::video);
    state->setRecordResolution(resolution);
    state->setPreviewResolution(resolution);
    state->setFps(CameraFPS::fps_30);
    state->setVideoStabilization(false);
    state->setVideoHDR(false);
    state->setOrientation(DeviceOrientation::landscapeRight);
    return state;
}

// The callback writes to a local by reference, which is valid because the wait below does not
// return before it has run. Clearing m_running keeps the destructor from stopping again.
void RunningSyntheticCamera::stopRunning() {
    bool stopped = false;
    m_manager.stopRunning([&] { stopped = true; });
    runEvents([&] { return stopped; });
    m_running = false;
}

}  // namespace lumo::bench
