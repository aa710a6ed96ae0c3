/*
 * Turns encoded photo bytes into an upright picture, refusing oversized input before any decoding
 * starts. loadImage checks the byte count, then asks declaredSize for the dimensions in a PNG or
 * JPEG header, and only then stages the bytes in a temporary file for ImageSource. The first image
 * is decoded and its orientation applied. Limiting the width is a separate step, capWidth, which
 * loadImage does not call.
 */
#include "warp/PhotoLoader.h"

#include "files/StandardPaths.h"
#include "image/ImageOperations.h"
#include "image/ImageSource.h"

#include <QDir>
#include <QTemporaryFile>

#include <cmath>

namespace lumo {

namespace {

// The casts come before the shifts because a byte of 0x80 or more, promoted to int and shifted by
// 24, would not fit a signed int.
uint32_t bigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint32_t bigEndian16(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 8 | bytes[1];
}

Error refused(const std::string& why) {
    return Error::make(ErrorKind::InvalidInput, "The photo cannot be used: " + why);
}

}  // namespace

std::pair<uint32_t, uint32_t> PhotoLoader::declaredSize(std::span<const uint8_t> data) {
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (data.size() >= 24 && std::equal(kPng, kPng + 8, data.begin()) &&
        std::equal(data.begin() + 12, data.begin() + 16, "IHDR"))
        return {bigEndian32(data.data() + 16), bigEndian32(data.data() + 20)};
    if (data.size() >= 4 && data[0] == 0xff && data[1] == 0xd8) {
        size_t offset = 2;
        // Walks the segments up to the first frame header. Each pass returns or moves forward, by
        // at least four bytes over a segment, so the loop ends on malformed data too.
        while (offset + 4 <= data.size()) {
            if (data[offset] != 0xff)
                return {0, 0};
            const uint8_t marker = data[offset + 1];
            if (marker == 0xff) {  // fill byte
                ++offset;
                continue;
            }
            // These markers stand alone with no length field, so reading one would misinterpret
            // the bytes that follow.
            if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
                offset += 2;
                continue;
            }
            const uint32_t length = bigEndian16(data.data() + offset + 2);
            // C4, C8 and CC lie inside the frame range but do not start a frame, so they are
            // skipped by length like other segments.
            const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
            if (frame) {
                if (offset + 9 > data.size())
                    return {0, 0};
                // Height is stored before width, at offsets 5 and 7 from the marker, hence the
                // swapped order here.
                return {bigEndian16(data.data() + offset + 7), bigEndian16(data.data() + offset + 5)};
            }
            if (length < 2)
                return {0, 0};
            offset += 2 + length;
        }
    }
    return {0, 0};
}

Result<PixelBufferRef> PhotoLoader::loadImage(std::span<const uint8_t> data) {
    if (data.empty())
        return refused("no image data");
    if (data.size() > kMaxFileBytes)
        return refused("more than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
    const auto [width, height] = declaredSize(data);
    // An unknown size is (0, 0), whose product passes. A 12000 x 9000 header gives 108,000,000,
    // above the limit of 104,857,600, and is refused. Widening to 64 bits first keeps the product
    // from wrapping.
    if (uint64_t(width) * uint64_t(height) > kMaxPixels)
        return refused("a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");

    // The image reader works on files: the bytes go to a private temporary
    // file for as long as the decoding takes.
    QTemporaryFile file(QDir(temporaryPath()).filePath(QStringLiteral("depth-photo-XXXXXX")));
    // The flush matters because the reader opens the file by name and would miss bytes still
    // buffered here.
    if (!file.open() || file.write(reinterpret_cast<const char*>(data.data()), qint64(data.size())) != qint64(data.size()) ||
        !file.flush())
        return Error::make(ErrorKind::Io, "The photo cannot be staged for decoding: " + file.errorString().toStdString());
    Result<std::unique_ptr<ImageSource>> source = ImageSource::open(file.fileName().toStdString());
    if (!source.ok())
        return refused(source.error().description);
    Result<Image> image = source.value()->imageAtIndex(0);
    if (!image.ok())
        return refused(image.error().description);
    PixelBufferRef upright = ImageOperations::applyOrientation(image.value().pixelBuffer(), image.value().orientation());
    if (!upright)
        return refused("the picture cannot be turned upright");
    return upright;
}

PixelBufferRef PhotoLoader::capWidth(const PixelBufferRef& picture) {
    if (!picture || picture->width() <= kMaxWidth)
        return picture;
    const double scale = double(kMaxWidth) / picture->width();
    // floor(s * height / 2) * 2 in whole numbers, free of rounding.
    const int64_t halfHeight = int64_t(kMaxWidth) * picture->height() / (int64_t(2) * picture->width());
    // For 5000 x 3001, halfHeight is 1152 (from 1152.384), so the result is 3840 x 2304, always an
    // even height.
    const double height = double(halfHeight * 2);
    return ImageOperations::scaleAndCrop(picture, scale, scale, Rect{0, 0, double(kMaxWidth), height});
}

}  // namespace lumo
