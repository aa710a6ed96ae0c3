/*
 * Paints synthetic pictures, encodes them through ImageDestination, and swaps the Exif block
 * inside JPEG bytes held in memory. Writing a fixture runs create, then the optional container
 * properties, then one addImage per picture, and finalize last; a failed create or finalize comes
 * back as its description. The byte helpers let a test load a written file, patch it and store it
 * again.
 */
#include "support/PhotoFixtures.h"

#include "image/ImageDestination.h"

#include <fstream>
#include <iterator>

namespace lumo::test {

namespace {

// Green rises by 20 per index, so the pictures of one file differ outside the red quarter. Up to
// index 4 the sum peaks at 96 + 63 + 80 = 239 and still fits a byte.
Image markedPicture(int width, int height, int index) {
    auto buffer = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = buffer->row(0, y);
        for (int x = 0; x < width; ++x) {
            // For 64 x 48 the red quarter is x 0 to 31 and y 0 to 23.
            const bool marker = x < width / 2 && y < height / 2;
            row[x * 4 + 0] = marker ? 0 : uint8_t(128 + (x * 64) / std::max(1, width));
            row[x * 4 + 1] = marker ? 0 : uint8_t(96 + (y * 64) / std::max(1, height) + 20 * index);
            row[x * 4 + 2] = marker ? 255 : 0;
            row[x * 4 + 3] = 255;
        }
    }
    return Image(buffer);
}

}  // namespace

ImageContainerProperties stereoPairContainer() {
    ImageContainerProperties container;
    ImageContainerGroup pair;
    pair.type = ImageGroupType::StereoPair;
    pair.leftIndex = 0;
    pair.rightIndex = 1;
    container.groups.push_back(pair);
    container.primaryImage = 0;
    return container;
}

std::string writePhotoFixture(const std::string& path, const PhotoFixtureOptions& options) {
    auto destination = ImageDestination::create(path, options.typeIdentifier, options.imageCount);
    if (!destination.ok())
        return destination.error().description;
    if (options.stereoPair) {
        destination.value()->setProperties(stereoPairContainer());
    }
    for (int index = 0; index < options.imageCount; ++index) {
        ImageProperties properties;
        properties.orientation = options.orientation;
        if (!options.exifText.empty()) {
            ExifDictionary exif;
            // With two images, a value "Lens" is stored as "Lens 0" and "Lens 1".
            for (const auto& [key, value] : options.exifText)
                exif[key] = value + " " + std::to_string(index);
            properties.exif = exif;
        }
        destination.value()->addImage(markedPicture(options.width, options.height, index), properties);
    }
    const Status written = destination.value()->finalize();
    return written.ok() ? std::string() : written.error().description;
}

std::vector<uint8_t> withJpegExifPayload(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& tiff) {
    // Skips the two-byte start-of-image marker, which has no length field.
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        // The big-endian length counts its own two bytes but not the marker's, so a segment takes
        // 2 + length bytes.
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // Entropy-coded data follows start of scan (0xDA) and can't be walked as segments.
        if (marker == 0xDA || at + 2 + length > jpeg.size())
            break;
        if (marker == 0xE1 && length >= 8 && std::equal(jpeg.begin() + long(at) + 4, jpeg.begin() + long(at) + 8,
                                                         "Exif")) {
            std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + long(at));
            // Length field, "Exif" with two zeros, then the data: 100 bytes of tiff give 108,
            // written as 00 6C. The field holds at most 65535, so tiff may have up to 65527 bytes.
            const size_t newLength = 2 + 6 + tiff.size();
            out.insert(out.end(), {0xFF, 0xE1, uint8_t(newLength >> 8), uint8_t(newLength)});
            out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
            out.insert(out.end(), tiff.begin(), tiff.end());
            out.insert(out.end(), jpeg.begin() + long(at + 2 + length), jpeg.end());
            return out;
        }
        at += 2 + length;
    }
    return jpeg;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace lumo::test
