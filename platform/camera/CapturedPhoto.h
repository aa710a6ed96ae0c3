#pragma once

#include "camera/CaptureDeviceType.h"
#include "image/ImageProperties.h"
#include "media/CameraCalibrationData.h"
#include "media/Error.h"
#include "media/PixelBuffer.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumo {

// What a photo request asks the backend for.
struct PhotoCaptureRequest {
    uint64_t id = 0;
    // One photo from each of these cameras; empty: one from the virtual device.
    std::vector<CaptureDeviceType> constituentDevices;
    bool depthDataDelivery = false;
    bool cameraCalibrationDataDelivery = false;
    int maxWidth = 0;
    int maxHeight = 0;
    // Degrees clockwise the photo is turned by (0, 90, 180 or 270).
    double rotationAngle = 0;
};

// One photo of a request: the file's bytes (JPEG), the camera it came from
// and that camera's calibration when asked for.
struct CapturedPhoto {
    uint64_t requestId = 0;
    std::optional<CaptureDeviceType> sourceDeviceType;
    std::vector<uint8_t> fileData;
    std::optional<CameraCalibrationData> cameraCalibrationData;
    // The photo's metadata (orientation, Exif, the clean-aperture region
    // that relates a wider camera's field to the narrower one's).
    ImageProperties properties;
    // The picture in the file's bytes, as BGRA.
    Result<PixelBufferRef> decodeImage() const;
    // Encodes a BGRA picture as the file's bytes.
    static Result<std::vector<uint8_t>> encodeJpeg(const PixelBuffer& bgra, int quality = 92);
    // A BGRA picture turned clockwise by a connection's or a request's
    // rotation angle (a multiple of 90 degrees; any other angle, and 0,
    // leave it as it is).
    static PixelBufferRef turned(const PixelBufferRef& bgra, double rotationAngle);
};

}  // namespace lumo
