#pragma once

#include "media/Error.h"
#include "media/PixelBuffer.h"

#include <string>

namespace lumo {

// Writes the depth warp's two views as one stereo HEIC through the engine's
// image destination: image 0 the left view, image 1 the right, a stereo-pair
// group naming them (primary image 0), and per image orientation 1, depth 8,
// the fixed camera intrinsics [2016, 0, 2016, 0, 2016, 1512, 0, 0, 1]
// (simplified pinhole), the position [0, 0, 0] (left) or [19.24, 0, 0]
// (right) in millimetres, and the maker values {"54": 5048, "25": 0, "76": 1}.
//
// Errors have the domain kErrorDomain: 0 "Failed to create image
// destination", 1 "Failed to create CGImage", 2 "Failed to finalize image
// destination". A failed write leaves no file.
class StereoHeicWriter {
public:
    static constexpr const char* kErrorDomain = "HEICCreationError";
    static constexpr double kRightCameraPositionMillimetres = 19.24;

    StereoHeicWriter() = delete;

    // Both views BGRA and of the same size.
    static Status writeStereoHEIC(const PixelBufferRef& left, const PixelBufferRef& right, const std::string& path);

    // A new file name in the application's temporary directory:
    // "image_<seconds since 1970>_<random>.heic", not taken by any file.
    static std::string defaultOutputURL();
};

}  // namespace lumo
