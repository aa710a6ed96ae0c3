#pragma once

#include "camera/ICaptureBackend.h"

#include <memory>

namespace lumo {

// Chooses the cameras behind a capture session. The real cameras (two
// V4L2 cameras through Qt Multimedia) are asked for by the environment
// value LUMO_CAPTURE_BACKEND=qt, else by the setting "capture/backend" =
// "qt", else by the synthetic stereo camera switched off in the settings
// (LinuxPermissionPlatform::kSyntheticCameraKey stored false); they are used when at least two
// cameras are found. Otherwise the synthetic stereo camera runs, which
// records a tone of its own for a microphone.
class CaptureBackends {
public:
    CaptureBackends() = delete;

    static constexpr const char* kBackendKey = "capture/backend";

    enum class Kind { synthetic, qtMultimedia };
    static Kind requestedKind();
    // What makeDefault() makes now.
    static Kind defaultKind();
    // Whether the cameras makeDefault() makes record their own sound
    // rather than the machine's audio inputs.
    static bool defaultSuppliesSound() { return defaultKind() == Kind::synthetic; }
    static std::shared_ptr<ICaptureBackend> makeDefault();
    static std::shared_ptr<ICaptureBackend> makeSynthetic();
};

}  // namespace lumo
