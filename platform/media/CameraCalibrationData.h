#pragma once

#include "media/Geometry.h"
#include "media/PixelBuffer.h"

#include <array>
#include <optional>

namespace lumo {

// A camera's calibration as capture reports it with a frame or a photo.
struct CameraCalibrationData {
    Matrix3x3 intrinsicMatrix;
    // Rotation and translation of the camera against the reference camera,
    // 3 columns of rotation then the translation column (millimetres).
    std::array<float, 12> extrinsicMatrix{};
    Size intrinsicMatrixReferenceDimensions;
    // Where the lens's distortion is centred, in pixels of the reference
    // dimensions; it need not lie on the principal point.
    Point lensDistortionCenter;
    double pixelSize = 0;  // millimetres
};

}  // namespace lumo
