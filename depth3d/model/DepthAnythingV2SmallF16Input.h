#pragma once

#include "media/Error.h"
#include "media/PixelBuffer.h"
#include "ml/MLFeatureProvider.h"

#include <string>

namespace lumo {

class Image;

// The depth model's one input, "image": a 518 x 392 32-bit buffer (BGRA, the
// 32-bit layout our pixel buffers have).
class DepthAnythingV2SmallF16Input final : public MLFeatureProvider {
public:
    static constexpr const char* kImageFeature = "image";
    static constexpr int kWidth = 518;
    static constexpr int kHeight = 392;

    explicit DepthAnythingV2SmallF16Input(PixelBufferRef image);
    // `image` shown upright and stretched to 518 x 392.
    static Result<DepthAnythingV2SmallF16Input> fromImage(const Image& image);
    // The first picture of an image file, likewise.
    static Result<DepthAnythingV2SmallF16Input> fromImageFile(const std::string& path);

    const PixelBufferRef& image() const { return m_image; }
    void setImage(PixelBufferRef image) { m_image = std::move(image); }
    // Replace the image by `image` or by a file's picture, converted as above;
    // on failure the input keeps its image.
    Status setImage(const Image& image);
    Status setImageFromFile(const std::string& path);

    std::set<std::string> featureNames() const override;
    std::optional<MLFeatureValue> featureValueForName(const std::string& name) const override;

private:
    PixelBufferRef m_image;
};

}  // namespace lumo
