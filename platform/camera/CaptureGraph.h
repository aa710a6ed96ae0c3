#pragma once

#include "camera/CaptureDeviceType.h"
#include "media/PixelBuffer.h"

#include <optional>
#include <vector>

namespace lumo {

// The outputs a capture session can feed.
enum class CaptureOutput { wideAngleVideoData, ultraWideVideoData, audioData, depthData, photo };

// A video connection from a camera to a video data output.
struct CaptureVideoConnection {
    CaptureDeviceType source = CaptureDeviceType::builtInWideAngleCamera;
    bool cameraIntrinsicMatrixDelivery = false;
    int preferredStabilizationMode = 0;  // off
    double videoRotationAngle = 0;
};

// The session's graph: one virtual device as input, the outputs it feeds and
// how. The session manager builds it; a backend runs it.
struct CaptureGraph {
    std::optional<CaptureDeviceType> input;  // the virtual device
    std::vector<CaptureOutput> outputs;      // in the order they were added
    std::optional<CaptureVideoConnection> wideAngleVideoConnection;  // the narrower camera
    std::optional<CaptureVideoConnection> ultraWideVideoConnection;  // the wider camera (stereo only)
    // Stereo: the outputs whose data is delivered together, in order.
    std::vector<CaptureOutput> synchronizedOutputs;
    bool audioInput = false;  // a microphone is attached
    // Video data outputs' settings.
    int videoWidth = 0;
    int videoHeight = 0;
    PixelFormat videoPixelFormat = PixelFormat::YUV420BiPlanar8;
    bool alwaysDiscardsLateVideoFrames = false;
    // Photo output.
    bool constituentPhotoDelivery = false;
    bool depthDataDelivery = false;
    std::optional<CaptureDeviceType> photoSource;  // the device whose ports feed the photo output

    bool has(CaptureOutput output) const;
    bool isSynchronized() const { return !synchronizedOutputs.empty(); }
};

}  // namespace lumo
