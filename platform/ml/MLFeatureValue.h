#pragma once

#include "media/Error.h"
#include "media/PixelBuffer.h"

#include <opencv2/core/mat.hpp>

#include <string>

namespace lumo {

class Image;

// One value a model takes or gives: an image buffer (32-bit BGRA pixels), or a
// one-component 32-bit float image (a cv::Mat of type CV_32FC1, rows = height),
// such as a depth map. A default value holds neither.
class MLFeatureValue {
public:
    enum class Type { Unset = 0, ImageBuffer, FloatImage };

    MLFeatureValue() = default;
    static MLFeatureValue withPixelBuffer(PixelBufferRef pixelBuffer);
    // `image` must be CV_32FC1; anything else gives a value of no type.
    static MLFeatureValue withFloatImage(cv::Mat image);

    // `image` scaled (stretched, both axes apart) to width x height as a BGRA
    // buffer, shown upright (its Exif orientation applied). InvalidInput for
    // an empty image or a size below one pixel.
    static Result<MLFeatureValue> fromImage(const Image& image, int width, int height);
    // The same from an image file (HEIC, JPEG, PNG); the file's reading error
    // when it cannot be read.
    static Result<MLFeatureValue> fromImageFile(const std::string& path, int width, int height);

    Type type() const { return m_type; }
    const PixelBufferRef& imageBufferValue() const { return m_pixelBuffer; }
    const cv::Mat& floatImageValue() const { return m_floatImage; }

private:
    Type m_type = Type::Unset;
    PixelBufferRef m_pixelBuffer;
    cv::Mat m_floatImage;
};

}  // namespace lumo
