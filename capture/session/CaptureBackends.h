#pragma once

#include "camera/ICaptureBackend.h"

#include <memory>

namespace lumo {

// Chooses the cameras behind a capture session. The real cameras (two
// V4L2 cameras through Qt Multimedia) are used when the environment value
// LUMO_CAPTURE_BACKEND or the setting "capture/backend" says "qt" and at
// least two cameras are found; otherwise the synthetic stereo camera.
class CaptureBackends {
public:
    CaptureBackends() = delete;

    enum class Kind { synthetic, qtMultimedia };
    static Kind requestedKind();
    static std::shared_ptr<ICaptureBackend> makeDefault();
    static std::shared_ptr<ICaptureBackend> makeSynthetic();
};

}  // namespace lumo
