// The synthetic stereo camera in real time through the session manager, as
// the camera screen runs it, for the benches: a preview that takes every
// frame as it comes, as a screen at the camera's rate would. Set up and
// running once made (a set-up that fails ends the bench), stopped when it
// goes if it was not stopped before.
#pragma once

#include "camera/SyntheticStereoCameraBackend.h"
#include "preview/SampleBufferDisplayLayer.h"
#include "session/CameraSessionManager.h"
#include "state/CameraInfoModel.h"

#include <chrono>
#include <functional>
#include <memory>

namespace lumo::bench {

// Runs the events queued for this thread until `done` holds.
void runEvents(const std::function<bool()>& done);
// Runs the events queued for this thread for `duration`.
void runEventsFor(std::chrono::milliseconds duration);

class RunningSyntheticCamera {
public:
    explicit RunningSyntheticCamera(std::unique_ptr<CameraInfoModel> state);
    ~RunningSyntheticCamera();
    RunningSyntheticCamera(const RunningSyntheticCamera&) = delete;
    RunningSyntheticCamera& operator=(const RunningSyntheticCamera&) = delete;

    // A camera state for video from the perfect pair at `resolution` (preview
    // and recording), 30 FPS, landscape, without stabilisation or HDR; in 2D
    // when `stereo` is false.
    static std::unique_ptr<CameraInfoModel> videoState(bool stereo, CameraResolution resolution);

    CameraSessionManager& manager() { return m_manager; }
    SyntheticStereoCameraBackend& backend() { return *m_backend; }
    SampleBufferDisplayLayer& preview() { return *m_preview; }

    // Stops the session and waits until it has stopped.
    void stopRunning();

private:
    std::shared_ptr<SyntheticStereoCameraBackend> m_backend;
    CameraSessionManager m_manager;
    std::shared_ptr<SampleBufferDisplayLayer> m_preview;
    bool m_running = false;
};

}  // namespace lumo::bench
