#pragma once

#include "media/CameraCalibrationData.h"
#include "media/SampleBuffer.h"

#include <optional>

namespace lumo {

// What a stereo session delivers at one moment: the data of each
// synchronised output, when it has some. A dropped entry carries no buffer.
struct SynchronizedDataCollection {
    struct Video {
        SampleBufferRef sampleBuffer;
        bool dropped = false;
    };
    struct Depth {
        std::optional<CameraCalibrationData> cameraCalibrationData;
        bool dropped = false;
    };
    std::optional<Video> ultraWide;
    std::optional<Video> wideAngle;
    std::optional<Depth> depth;
};

}  // namespace lumo
