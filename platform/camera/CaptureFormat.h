#pragma once

#include "camera/CaptureDeviceType.h"
#include "media/PixelBuffer.h"

#include <string>
#include <vector>

namespace lumo {

// A range of frame rates a format can run at.
struct FrameRateRange {
    double minFrameRate = 0;
    double maxFrameRate = 0;
};

// A photo size a format can take.
struct PhotoDimensions {
    int width = 0;
    int height = 0;
    int64_t area() const { return int64_t(width) * height; }
    bool operator==(const PhotoDimensions&) const = default;
};

// One format of a capture device: everything the format choice reads.
struct CaptureFormat {
    int width = 0;
    int height = 0;
    PixelFormat pixelFormat = PixelFormat::YUV420BiPlanar8;
    std::vector<FrameRateRange> videoSupportedFrameRateRanges;
    bool isMultiCamSupported = false;
    std::vector<CaptureColorSpace> supportedColorSpaces;
    bool isHighPhotoQualitySupported = false;
    // Pixel formats of the depth data the format can deliver beside video.
    std::vector<PixelFormat> supportedDepthDataFormats;
    // Photo sizes, smallest first (the last is the largest).
    std::vector<PhotoDimensions> supportedMaxPhotoDimensions;
    // Stabilisation modes by the platform's numbers (off = 0, standard = 1, ...).
    std::vector<int> supportedStabilizationModes;

    int64_t videoArea() const { return int64_t(width) * height; }
    bool supportsStabilizationMode(int mode) const;
    bool supportsColorSpace(CaptureColorSpace colorSpace) const;
    // "'420v' 1920x1080, { 1- 60 fps}, ..." for logs.
    std::string description() const;
};

}  // namespace lumo
