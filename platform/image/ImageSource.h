#pragma once

#include "media/Error.h"
#include "image/Image.h"
#include "image/ImageFileType.h"
#include "image/ImageProperties.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumo {

// An image file opened for reading: HEIC through libheif (top-level images,
// stereo-pair entity groups, camera intrinsics and extrinsics, Exif), JPEG
// and PNG through OpenCV (with their Exif). Images are read on demand; their
// pixels come as stored, with the orientation in their properties.
//
// Hostile files are refused, not trusted: pictures above kMaxPixels, Exif
// above its limit and files above kMaxFileBytes give errors before any
// large allocation.
class ImageSource {
public:
    static constexpr uint64_t kMaxPixels = 1ull << 27;        // 134 million
    static constexpr uint64_t kMaxFileBytes = 1ull << 30;     // 1 GiB

    // InvalidInput when the file is not a readable image, Io when it
    // cannot be read.
    static Result<std::unique_ptr<ImageSource>> open(const std::string& path);
    ~ImageSource();
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    ImageFileType type() const { return m_type; }
    int count() const { return int(m_properties.size()); }
    const ImageContainerProperties& containerProperties() const { return m_container; }
    // InvalidInput for an index out of range.
    Result<ImageProperties> propertiesAtIndex(int index) const;
    // The decoded picture (BGRA) with its properties. Codec when it cannot be
    // decoded, InvalidInput when it is too large.
    Result<Image> imageAtIndex(int index) const;
    // The picture upright (turned and mirrored as its properties say), BGRA,
    // its longer side reduced to at most `maxPixelSize` by area averaging
    // straight from the decoder's output, so no full-size copy is made.
    // Refused as imageAtIndex refuses.
    Result<PixelBufferRef> uprightThumbnailAtIndex(int index, int maxPixelSize) const;

private:
    struct Heif;
    ImageSource() = default;
    Result<Image> decodeHeif(int index) const;
    Result<Image> decodeWithOpenCv() const;

    ImageFileType m_type = ImageFileType::Unset;
    std::unique_ptr<Heif> m_heif;
    std::vector<uint8_t> m_bytes;  // JPEG and PNG files
    std::vector<ImageProperties> m_properties;
    ImageContainerProperties m_container;
};

}  // namespace lumo
