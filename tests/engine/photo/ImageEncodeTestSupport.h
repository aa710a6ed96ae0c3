#pragma once

// Small fixtures shared by the ImageEncode tests: synthetic eye pictures,
// settings, and files written in code.

#include "image/Image.h"
#include "image/ImageDestination.h"
#include "photo/ImageEncode.h"
#include "facade/ImageSetting.h"
#include "support/MovieProbe.h"
#include "support/SyntheticStereoCamera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo::test {

inline PixelBufferRef bufferFromBgra(const std::vector<uint8_t>& bgra, int width, int height) {
    auto buffer = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(buffer->row(0, y), bgra.data() + size_t(y) * width * 4, size_t(width) * 4);
    return buffer;
}

inline std::vector<uint8_t> bgraFromBuffer(const PixelBuffer& buffer) {
    std::vector<uint8_t> bgra(size_t(buffer.width()) * buffer.height() * 4);
    for (int y = 0; y < buffer.height(); ++y)
        std::memcpy(bgra.data() + size_t(y) * buffer.width() * 4, buffer.row(0, y), size_t(buffer.width()) * 4);
    return bgra;
}

// The synthetic camera's picture of one eye (frame 0).
inline std::vector<uint8_t> eyeBgra(StereoView eye, int width, int height) {
    return SyntheticStereoCamera(width, height, 30).expectedBgra(eye, 0);
}

inline StereoView eyeOf(const std::vector<uint8_t>& bgra, int width, int height) {
    return SyntheticStereoCamera::identify(bgra.data(), width, height, size_t(width) * 4).eye;
}

inline StereoView otherEye(StereoView eye) {
    return eye == StereoView::Left ? StereoView::Right : StereoView::Left;
}

// A capture-style setting (plain record, fields set as the camera sets them).
inline std::shared_ptr<ImageSetting> captureSetting(const std::string& outURL, int width, int height, bool inverse) {
    auto setting = std::make_shared<ImageSetting>();
    setting->outURL = outURL;
    setting->outType = "public.heic";
    setting->width = width;
    setting->height = height;
    setting->horizontalDisparityAdjustment = 200;
    setting->appleMake = "Lumo";
    setting->appleModel = "StereoShooter";
    setting->version = "1.0.0";
    setting->inverse = inverse;
    setting->algorithm = 2;
    return setting;
}

// Runs an operation and returns what its completion received; fails the
// test unless the completion ran exactly once before the call returned.
template <typename Operation>
std::optional<Error> runPhotoOperation(Operation operation) {
    int calls = 0;
    std::optional<Error> received;
    operation([&](std::optional<Error> error) {
        ++calls;
        received = std::move(error);
    });
    EXPECT_EQ(calls, 1);
    return received;
}

inline int64_t errorCode(const std::optional<Error>& error) {
    return error ? error->code : 0;
}

// A stereo HEIC written directly: `first` and `second` as images 0 and 1,
// with a stereo pair naming image `leftIndex` as the left eye.
inline void writeStereoFile(const std::string& path, const std::vector<uint8_t>& first,
                            const std::vector<uint8_t>& second, int width, int height, int leftIndex = 0) {
    auto destination = ImageDestination::create(path, "public.heic", 2);
    ASSERT_TRUE(destination.ok());
    ImageContainerProperties container;
    ImageContainerGroup pair;
    pair.type = ImageGroupType::StereoPair;
    pair.leftIndex = leftIndex;
    pair.rightIndex = 1 - leftIndex;
    container.groups.push_back(pair);
    container.primaryImage = 0;
    destination.value()->setProperties(container);
    ImageProperties properties;
    properties.tiff = TiffProperties{};
    properties.tiff->make = "Source";
    properties.exif = ExifDictionary{{"FNumber", 1.8}, {"LensModel", std::string("source lens")}};
    destination.value()->addImage(Image(bufferFromBgra(first, width, height)), properties);
    destination.value()->addImage(Image(bufferFromBgra(second, width, height)), properties);
    ASSERT_TRUE(destination.value()->finalize().ok());
}

// One picture in a HEIC, JPEG or PNG file.
inline void writePictureFile(const std::string& path, const std::string& type, const std::vector<uint8_t>& bgra,
                             int width, int height, int orientation = 1) {
    auto destination = ImageDestination::create(path, type, 1);
    ASSERT_TRUE(destination.ok());
    ImageProperties properties;
    properties.orientation = orientation;
    properties.exif = ExifDictionary{{"FNumber", 2.2}};
    destination.value()->addImage(Image(bufferFromBgra(bgra, width, height)), properties);
    ASSERT_TRUE(destination.value()->finalize().ok());
}

// The eye pictures side by side (or one above the other).
inline std::vector<uint8_t> packedBgra(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second,
                                       int width, int height, bool vertical) {
    const int packedWidth = vertical ? width : 2 * width;
    std::vector<uint8_t> packed(size_t(packedWidth) * height * (vertical ? 2 : 1) * 4);
    for (int y = 0; y < height; ++y) {
        std::memcpy(packed.data() + size_t(y) * packedWidth * 4, first.data() + size_t(y) * width * 4,
                    size_t(width) * 4);
        uint8_t* secondRow = vertical ? packed.data() + size_t(y + height) * packedWidth * 4
                                      : packed.data() + (size_t(y) * packedWidth + width) * 4;
        std::memcpy(secondRow, second.data() + size_t(y) * width * 4, size_t(width) * 4);
    }
    return packed;
}

}  // namespace lumo::test
