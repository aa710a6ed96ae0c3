#pragma once

// Small photo files for the media library's tests and benchmarks, written
// through the engine's image writer: JPEG, PNG and HEIC (one picture, or a
// stereo pair), with a chosen Exif orientation and Exif entries.

#include "image/ImageProperties.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumo::test {

struct PhotoFixtureOptions {
    std::string typeIdentifier = "public.jpeg";  // "public.heic", "public.png"
    int width = 64;
    int height = 48;
    int imageCount = 1;   // HEIC only above 1
    bool stereoPair = false;  // HEIC with two images: a stereo-pair group
    int orientation = 1;  // Exif orientation (HEIC: the rotation and mirror properties)
    // Exif text entries of each image ("LensModel" and the like); image i
    // gets the value with " <i>" added.
    std::map<std::string, std::string> exifText;
};

// A picture whose top-left quarter (as stored) is pure red and the rest a
// blue-green gradient, so turns and mirrors show. Empty string on success.
std::string writePhotoFixture(const std::string& path, const PhotoFixtureOptions& options);

// A container whose images 0 (left, the primary one) and 1 (right) form a
// stereo pair.
ImageContainerProperties stereoPairContainer();

// The file's bytes with its first JPEG APP1 Exif segment replaced by one
// holding `tiff` ("Exif\0\0" is added); the bytes unchanged when there is none.
std::vector<uint8_t> withJpegExifPayload(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& tiff);

std::vector<uint8_t> readBytes(const std::string& path);
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace lumo::test
