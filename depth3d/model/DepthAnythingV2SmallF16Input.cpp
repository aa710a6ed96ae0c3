/*
 * Wraps one pixel buffer as the feature "image" that the depth model reads. Pictures from memory
 * or from a file go through MLFeatureValue, which does the conversion to kWidth x kHeight, and
 * only the resulting buffer is kept in m_image. A conversion error is passed back unchanged.
 */
#include "model/DepthAnythingV2SmallF16Input.h"

#include "image/Image.h"

namespace lumo {

// Takes the buffer as it is: neither its size nor its format is checked here, so the caller must
// bring one that fits the model.
DepthAnythingV2SmallF16Input::DepthAnythingV2SmallF16Input(PixelBufferRef image) : m_image(std::move(image)) {}

Result<DepthAnythingV2SmallF16Input> DepthAnythingV2SmallF16Input::fromImage(const Image& image) {
    Result<MLFeatureValue> value = MLFeatureValue::fromImage(image, kWidth, kHeight);
    if (!value.ok())
        return value.error();
    return DepthAnythingV2SmallF16Input(value.value().imageBufferValue());
}

Result<DepthAnythingV2SmallF16Input> DepthAnythingV2SmallF16Input::fromImageFile(const std::string& path) {
    Result<MLFeatureValue> value = MLFeatureValue::fromImageFile(path, kWidth, kHeight);
    if (!value.ok())
        return value.error();
    return DepthAnythingV2SmallF16Input(value.value().imageBufferValue());
}

// m_image is assigned only after the conversion has succeeded.
Status DepthAnythingV2SmallF16Input::setImage(const Image& image) {
    Result<MLFeatureValue> value = MLFeatureValue::fromImage(image, kWidth, kHeight);
    if (!value.ok())
        return value.error();
    m_image = value.value().imageBufferValue();
    return {};
}

Status DepthAnythingV2SmallF16Input::setImageFromFile(const std::string& path) {
    Result<MLFeatureValue> value = MLFeatureValue::fromImageFile(path, kWidth, kHeight);
    if (!value.ok())
        return value.error();
    m_image = value.value().imageBufferValue();
    return {};
}

std::set<std::string> DepthAnythingV2SmallF16Input::featureNames() const {
    return {kImageFeature};
}

// A name other than "image" gives nullopt; the value is built anew on each call, so it follows
// setImage.
std::optional<MLFeatureValue> DepthAnythingV2SmallF16Input::featureValueForName(const std::string& name) const {
    if (name != kImageFeature)
        return std::nullopt;
    return MLFeatureValue::withPixelBuffer(m_image);
}

}  // namespace lumo
