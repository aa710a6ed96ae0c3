#pragma once

#include "media/Error.h"
#include "codec/HevcStillImageEncoder.h"
#include "image/Image.h"
#include "image/ImageFileType.h"
#include "image/ImageProperties.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumo {

// An image file being written: HEIC (any number of images, stereo pairs
// from the container groups, camera and Exif metadata) through our HEIF
// writer and x265, JPEG and PNG (one image, with Exif) through OpenCV.
//
// `create` opens a temporary file beside the destination, so an unwritable
// place fails at once; `finalize` encodes, writes and renames it into place.
// A destination that is never finalized (or fails) leaves no file behind.
class ImageDestination {
public:
    struct Options {
        HevcStillImageEncoder::Options hevc;
        int jpegQuality = 92;
    };

    // InvalidInput for an unknown type or an image count the type cannot
    // hold; Io when the destination's folder cannot take the file.
    static Result<std::unique_ptr<ImageDestination>> create(const std::string& path, const std::string& typeIdentifier,
                                                            int imageCount, Options options);
    static Result<std::unique_ptr<ImageDestination>> create(const std::string& path, const std::string& typeIdentifier,
                                                            int imageCount);
    ~ImageDestination();
    ImageDestination(const ImageDestination&) = delete;
    ImageDestination& operator=(const ImageDestination&) = delete;

    ImageFileType type() const { return m_type; }
    void setProperties(ImageContainerProperties properties) { m_container = std::move(properties); }
    // The picture of `image` with `properties` (the image's own are not used).
    void addImage(const Image& image, ImageProperties properties);

    // Writes the file. Fails when the images added do not match the count,
    // a picture is missing or cannot be coded, or the file cannot be written.
    Status finalize();

    // Runs in every finalize() between the close of the whole file and its
    // rename onto the destination, with the two paths (tests hold a photo
    // there, as a slow disk or a kill at that moment would).
    using RenameHook = std::function<void(const std::string& written, const std::string& destination)>;
    static void setRenameHook(RenameHook hook);

private:
    ImageDestination() = default;
    Result<std::vector<uint8_t>> encodeHeic() const;
    Result<std::vector<uint8_t>> encodeJpegOrPng() const;
    void discard();

    std::string m_path;
    std::string m_temporaryPath;
    int m_fd = -1;
    ImageFileType m_type = ImageFileType::Unset;
    int m_imageCount = 0;
    Options m_options;
    ImageContainerProperties m_container;
    std::vector<std::pair<PixelBufferRef, ImageProperties>> m_images;
    bool m_finalized = false;
};

}  // namespace lumo
