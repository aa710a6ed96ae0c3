#pragma once

// Reading still images back in tests, independently of the engine's own
// reader: HEIC through libheif (items, entity groups, camera matrices, the
// camera positions libheif's box dump shows, Exif, decoded pixels), JPEG and
// PNG through OpenCV, and IFD0 of Exif through a small reader of its own.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumo::test {

// What IFD0 of an Exif block says.
struct ExifProbe {
    std::map<uint16_t, std::string> text;  // ASCII tags: 0x010F make, 0x0110 model, 0x0131 software
    std::optional<int> orientation;        // 0x0112
    bool hasExifDirectory = false;         // 0x8769

    // An ASCII tag's text, empty when absent.
    std::string textOf(uint16_t tag) const {
        const auto found = text.find(tag);
        return found == text.end() ? std::string() : found->second;
    }
};
// Reads a TIFF structure ("MM" or "II").
ExifProbe probeExif(const std::vector<uint8_t>& tiff);

struct HeifImageProbe {
    uint32_t itemId = 0;
    int width = 0;   // as libheif shows the image (transforms applied)
    int height = 0;
    bool primary = false;
    std::optional<std::array<double, 9>> intrinsics;  // row by row
    std::optional<std::array<double, 9>> rotation;    // row by row
    std::optional<std::array<int32_t, 3>> positionMicrometers;
    std::optional<ExifProbe> exif;
    std::vector<uint8_t> bgra;  // decoded, width * 4 bytes a row
    bool hasAlpha = false;
};

struct HeifGroupProbe {
    std::string type;  // "ster", ...
    std::vector<uint32_t> entities;
};

struct HeifProbe {
    std::string error;  // empty when libheif read the file
    std::string brand;
    std::vector<HeifImageProbe> images;  // top-level images in file order
    uint32_t primaryItemId = 0;
    std::vector<HeifGroupProbe> groups;

    bool ok() const { return error.empty(); }
    const HeifImageProbe* image(uint32_t itemId) const;
};

HeifProbe probeHeif(const std::string& path, bool decode = true);

struct PictureProbe {
    std::string error;
    int width = 0;
    int height = 0;
    int channels = 0;          // as stored: 3 for an opaque PNG or a JPEG
    std::vector<uint8_t> bgra;  // width * 4 bytes a row
    std::optional<ExifProbe> exif;

    bool ok() const { return error.empty(); }
};

// A JPEG or PNG file through OpenCV (pixels as stored, orientation not
// applied) and its Exif block.
PictureProbe probePicture(const std::string& path);

// The part of a tightly packed BGRA picture inside a rectangle.
std::vector<uint8_t> cropBgra(const std::vector<uint8_t>& bgra, int width, int x, int y, int cropWidth,
                              int cropHeight);

}  // namespace lumo::test
