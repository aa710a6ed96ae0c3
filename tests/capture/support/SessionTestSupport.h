#pragma once

#include "camera/SyntheticStereoCameraBackend.h"
#include "capture/support/CaptureTestSupport.h"
#include "photos/PhotoLibrary.h"
#include "session/CameraSessionManager.h"
#include "state/CameraInfoModel.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace lumo::test {

// Runs the GUI thread's queued work until `done` holds or the time is up
// (by default, when only a hang has kept it from holding).
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kHang);

// A session manager on a synthetic camera driven frame by frame, a camera
// state from the default settings, a photo library in a temporary folder,
// on an "iPhone16,2" unless the test says otherwise.
class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A manager whose camera state `configure` has adjusted (3D video,
    // 1080p, 30 FPS, upright, perfect pair before that).
    std::unique_ptr<CameraSessionManager> makeManager(const std::function<void(CameraInfoModel&)>& configure = {});
    Status setup(CameraSessionManager& manager);
    void start(CameraSessionManager& manager);
    void stop(CameraSessionManager& manager);
    // Records `frames` frames of the synthetic camera and waits for the movie.
    bool record(CameraSessionManager& manager, const std::string& name, int frames);
    std::vector<PhotoAssetRecord> assets(PhotoMediaType type);

    std::optional<ScopedMachineIdentifier> m_machine;
    TemporaryDirectory m_folder;
    std::shared_ptr<PhotoLibrary> m_library;
    std::shared_ptr<SyntheticStereoCameraBackend> m_backend;
};

}  // namespace lumo::test
