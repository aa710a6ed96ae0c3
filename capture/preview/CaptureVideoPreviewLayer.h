#pragma once

#include "preview/SampleBufferDisplayLayer.h"

namespace lumo {

// The layer of PreviewView: a display layer that a capture session's
// manager feeds with its preview frames (CameraSessionManager::setPreviewLayer).
class CaptureVideoPreviewLayer : public SampleBufferDisplayLayer {
public:
    CaptureVideoPreviewLayer() = default;
};

}  // namespace lumo
