/*
 * Converts photos between encoded file bytes and BGRA pictures, and turns pictures by quarter
 * turns. OpenCV's side of both conversions is three-channel BGR, so decoding adds an alpha channel
 * and encoding drops it.
 */
#include "camera/CapturedPhoto.h"

#include "image/ImageOperations.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

namespace lumo {

Result<PixelBufferRef> CapturedPhoto::decodeImage() const {
    if (fileData.empty())
        return Error::make(ErrorKind::InvalidInput, "the photo has no data");
    cv::Mat decoded;
    try {
        // The Mat wraps fileData as one row without copying it. The const_cast is there because
        // Mat takes a mutable pointer; imdecode only reads. Failure can show as an exception or as
        // an empty Mat, hence both checks.
        decoded = cv::imdecode(cv::Mat(1, int(fileData.size()), CV_8UC1, const_cast<uint8_t*>(fileData.data())),
                               cv::IMREAD_COLOR);
    } catch (const cv::Exception& error) {
        return Error::make(ErrorKind::Codec, std::string("the photo cannot be decoded: ") + error.what());
    }
    if (decoded.empty())
        return Error::make(ErrorKind::Codec, "the photo cannot be decoded");
    PixelBufferRef image = PixelBuffer::create(PixelFormat::BGRA32, decoded.cols, decoded.rows);
    // A view of the pixel buffer with that buffer's row stride. Its size and type already match
    // the result, so cvtColor writes straight into the buffer instead of allocating.
    cv::Mat target(decoded.rows, decoded.cols, CV_8UC4, image->data(), image->bytesPerRow());
    cv::cvtColor(decoded, target, cv::COLOR_BGR2BGRA);
    return image;
}

Result<std::vector<uint8_t>> CapturedPhoto::encodeJpeg(const PixelBuffer& bgra, int quality) {
    if (bgra.format() != PixelFormat::BGRA32)
        return Error::make(ErrorKind::InvalidInput, "photos are encoded from BGRA pictures");
    cv::Mat source(bgra.height(), bgra.width(), CV_8UC4, const_cast<uint8_t*>(bgra.data()), bgra.bytesPerRow());
    cv::Mat bgr;
    cv::cvtColor(source, bgr, cv::COLOR_BGRA2BGR);
    std::vector<uint8_t> bytes;
    if (!cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, quality}))
        return Error::make(ErrorKind::Codec, "the photo cannot be encoded");
    return bytes;
}

PixelBufferRef CapturedPhoto::turned(const PixelBufferRef& bgra, double rotationAngle) {
    // Infinity and NaN have no nearest quarter, so they must be gone before the rounding below.
    if (!std::isfinite(rotationAngle))
        return bgra;
    const double quarters = rotationAngle / 90.0;
    if (std::fabs(quarters - std::round(quarters)) > 1e-6)
        return bgra;
    // The remainder of a negative number is negative in C++, so 4 is added before the second
    // remainder: -90 gives -1, then 3, orientation 8; 450 gives 5, then 1, orientation 6.
    const int quarter = ((int(std::lround(quarters)) % 4) + 4) % 4;
    // The Exif orientation whose display turn is that many quarters clockwise.
    constexpr int kOrientationForQuarters[] = {1, 6, 3, 8};
    return ImageOperations::applyOrientation(bgra, kOrientationForQuarters[quarter]);
}

}  // namespace lumo
