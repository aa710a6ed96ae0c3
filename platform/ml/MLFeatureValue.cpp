/*
 * Wraps model inputs and outputs as typed values, and prepares pictures as model input.
 * fromImageFile() decodes a file and passes the picture to fromImage(), which turns it upright,
 * stretches it to the asked size and wraps the result through withPixelBuffer(). A payload that
 * does not fit leaves the type Unset, so a set type promises a usable payload.
 */
#include "ml/MLFeatureValue.h"

#include "image/Image.h"
#include "image/ImageOperations.h"
#include "image/ImageSource.h"

namespace lumo {

MLFeatureValue MLFeatureValue::withPixelBuffer(PixelBufferRef pixelBuffer) {
    MLFeatureValue value;
    if (pixelBuffer) {
        value.m_type = Type::ImageBuffer;
        value.m_pixelBuffer = std::move(pixelBuffer);
    }
    return value;
}

MLFeatureValue MLFeatureValue::withFloatImage(cv::Mat image) {
    MLFeatureValue value;
    // The dims test matters because a Mat of more dimensions can have the same element type.
    if (!image.empty() && image.type() == CV_32FC1 && image.dims == 2) {
        value.m_type = Type::FloatImage;
        value.m_floatImage = std::move(image);
    }
    return value;
}

Result<MLFeatureValue> MLFeatureValue::fromImage(const Image& image, int width, int height) {
    if (image.isNull() || image.pixelBuffer()->format() != PixelFormat::BGRA32)
        return Error::make(ErrorKind::InvalidInput, "The image holds no BGRA picture");
    if (width < 1 || height < 1)
        return Error::make(ErrorKind::InvalidInput,
                           "Feature image size " + std::to_string(width) + " x " + std::to_string(height) +
                               " is empty");
    // Turned before the scales are worked out, since a quarter turn swaps width and height.
    const PixelBufferRef upright = ImageOperations::applyOrientation(image.pixelBuffer(), image.orientation());
    if (!upright)
        return Error::make(ErrorKind::InvalidInput, "The image cannot be turned upright");
    // Each axis has its own scale: 400 x 200 into 100 x 100 gives 0.25 and 0.5, so the proportions
    // are not kept.
    const double scaleX = double(width) / upright->width();
    const double scaleY = double(height) / upright->height();
    PixelBufferRef scaled = ImageOperations::scaleAndCrop(upright, scaleX, scaleY, Rect{0, 0, double(width), double(height)});
    if (!scaled)
        return Error::make(ErrorKind::InvalidInput, "The image cannot be scaled to the feature size");
    ImageOperations::makeOpaque(*scaled);
    return withPixelBuffer(std::move(scaled));
}

Result<MLFeatureValue> MLFeatureValue::fromImageFile(const std::string& path, int width, int height) {
    Result<std::unique_ptr<ImageSource>> source = ImageSource::open(path);
    if (!source.ok())
        return source.error();
    // Only the picture at index 0 is used, even if the file holds more.
    Result<Image> image = source.value()->imageAtIndex(0);
    if (!image.ok())
        return image.error();
    return fromImage(image.value(), width, height);
}

}  // namespace lumo
