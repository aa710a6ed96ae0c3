#pragma once

#include "media/SampleBuffer.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumo {

// The property dictionaries an image file carries, as the engine reads and
// writes them: per image (ImageProperties) and per file
// (ImageContainerProperties). Every entry is optional: absent means the
// file does not say.

// An Exif value: a number or a text.
using ExifValue = std::variant<double, std::string>;
// Exif values by their property names ("FNumber", "LensModel",
// "DateTimeDigitized", ...).
using ExifDictionary = std::map<std::string, ExifValue>;

// The TIFF entries of a picture.
struct TiffProperties {
    std::optional<std::string> make;
    std::optional<std::string> model;
    std::optional<std::string> software;
    std::optional<int> orientation;
    std::optional<int> tileWidth;
    std::optional<int> tileLength;
};

// Where a camera stands: a rotation (row by row) and a position in
// millimetres in a coordinate system.
struct CameraExtrinsics {
    int64_t coordinateSystemId = 0;
    std::array<double, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Absent when the file's reader cannot say (libheif does not report it).
    std::optional<std::array<double, 3>> positionMillimetres;
};

enum class CameraModelType { Unset = 0, SimplifiedPinhole };

// A camera model: the intrinsic matrix row by row (fx, skew, cx; 0, fy, cy;
// 0, 0, 1), in pixels of the picture.
struct CameraModel {
    std::array<double, 9> intrinsics{};
    CameraModelType type = CameraModelType::SimplifiedPinhole;
};

// The camera entries of a HEIF image.
struct HeifCameraProperties {
    std::optional<CameraExtrinsics> extrinsics;
    std::optional<CameraModel> model;
};

enum class ImageGroupType { Unset = 0, StereoPair };

// What an image says of the group it belongs to.
struct ImageGroupMembership {
    ImageGroupType type = ImageGroupType::Unset;
    StereoView eye = StereoView::Unset;
    std::vector<int64_t> index;  // the images of the group
    std::optional<int64_t> baselineMicrometers;
    std::optional<int64_t> disparityAdjustment;
    std::optional<int> orientation;
};

// A region of a picture (such as the clean aperture of a camera), in
// fractions of the picture's size.
struct ImageRegion {
    std::string type;  // "CleanAperture", ...
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct ImageProperties {
    // The stored picture's size (HEIF: its 'ispe'; JPEG: the frame header;
    // PNG: IHDR), before any rotation or mirroring the file asks for.
    std::optional<int> pixelWidth;
    std::optional<int> pixelHeight;
    std::optional<bool> primaryImage;
    std::optional<int> depth;        // bits per channel
    std::optional<int> orientation;  // Exif orientation, 1 to 8
    std::optional<HeifCameraProperties> heif;
    std::map<std::string, double> makerApple;  // the camera maker's entries by key
    std::optional<TiffProperties> tiff;
    std::optional<ImageGroupMembership> group;
    std::optional<ExifDictionary> exif;
    std::vector<ImageRegion> regions;  // from the Exif auxiliary data

    // The top-level orientation, else the TIFF one, else 1.
    int effectiveOrientation() const;
};

// A group of images of one file.
struct ImageContainerGroup {
    ImageGroupType type = ImageGroupType::Unset;
    // Indices of the images. -1 when the file names an image it does not hold.
    int64_t leftIndex = -1;
    int64_t rightIndex = -1;
    std::optional<int64_t> disparityAdjustment;
    std::vector<int64_t> index;
    std::optional<int> orientation;
};

struct ImageContainerProperties {
    std::vector<ImageContainerGroup> groups;
    std::optional<int> animationLoopCount;
    std::optional<int> imageCount;
    std::optional<int> primaryImage;
    std::optional<int> orientation;
};

}  // namespace lumo
