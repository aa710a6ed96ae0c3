/*
 * Crops, scales, turns, merges and splits BGRA pictures by wrapping their buffers as OpenCV
 * matrices and letting OpenCV write into a new buffer. Sources are checked before they are
 * wrapped, and new buffers go through one size check, so a bad input or size gives null. The
 * exception is making a picture opaque, which changes the buffer it is given.
 */
#include "image/ImageOperations.h"

#include "image/ImageOrientation.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace lumo {

namespace {

// 32768 pixels, the largest width or height a result may have.
constexpr int kMaxDimension = 1 << 15;

bool usable(const PixelBufferRef& buffer) {
    return buffer && buffer->format() == PixelFormat::BGRA32 && buffer->width() > 0 && buffer->height() > 0;
}

// A view of a BGRA buffer as an OpenCV matrix, without a copy.
cv::Mat view(const PixelBuffer& buffer) {
    return cv::Mat(buffer.height(), buffer.width(), CV_8UC4, const_cast<uint8_t*>(buffer.data(0)),
                   buffer.bytesPerRow(0));
}

PixelBufferRef make(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return nullptr;
    return PixelBuffer::create(PixelFormat::BGRA32, width, height);
}

// The new buffer has the matrix's size, and the callers' matrices are BGRA like it, so copyTo
// fills the buffer's own memory instead of allocating another.
PixelBufferRef fromMat(const cv::Mat& mat) {
    PixelBufferRef buffer = make(mat.cols, mat.rows);
    if (buffer)
        mat.copyTo(view(*buffer));
    return buffer;
}

// NaN and infinity become 0, which `make` then refuses.
int roundedSize(double value) {
    return std::isfinite(value) ? int(std::lround(value)) : 0;
}

}  // namespace

PixelBufferRef ImageOperations::crop(const PixelBufferRef& source, Rect rect) {
    if (!usable(source))
        return nullptr;
    const int x = int(std::lround(rect.x));
    const int y = int(std::lround(rect.y));
    PixelBufferRef result = make(roundedSize(rect.width), roundedSize(rect.height));
    if (!result)
        return nullptr;
    cv::Mat destination = view(*result);
    destination.setTo(cv::Scalar(0, 0, 0, 0));
    const cv::Rect wanted(x, y, result->width(), result->height());
    // The overlap of the wanted area and the source. With x = -10, a width of 50 and a source 100
    // wide, it starts at 0 and is 40 wide, and lands at column 10 of the result.
    const cv::Rect inside = wanted & cv::Rect(0, 0, source->width(), source->height());
    if (inside.area() > 0)
        view(*source)(inside).copyTo(destination(cv::Rect(inside.x - x, inside.y - y, inside.width, inside.height)));
    return result;
}

PixelBufferRef ImageOperations::scaleAndCrop(const PixelBufferRef& source, double scaleX, double scaleY, Rect rect) {
    // Written as !(scale > 0) so that NaN is refused too.
    if (!usable(source) || !(scaleX > 0) || !(scaleY > 0) || !std::isfinite(scaleX) || !std::isfinite(scaleY))
        return nullptr;
    PixelBufferRef result = make(roundedSize(rect.width), roundedSize(rect.height));
    if (!result)
        return nullptr;
    // Destination pixel (u, v) shows scaled-picture point (u + x, v + y),
    // that is source point ((u + x) / sx, (v + y) / sy), pixel centres aligned.
    const double ax = 1.0 / scaleX;
    const double ay = 1.0 / scaleY;
    // The halves align pixel centres: at scale 0.5 and rect.x 0 the offset is 0.5 * 2 - 0.5 = 0.5,
    // so pixel 0 samples midway between source pixels 0 and 1.
    const cv::Matx23d inverse(ax, 0, (rect.x + 0.5) * ax - 0.5, 0, ay, (rect.y + 0.5) * ay - 0.5);
    const bool shrinking = scaleX < 1 || scaleY < 1;
    cv::Mat destination = view(*result);
    // Holds only when the result is the whole scaled picture, such as 4000 pixels at 0.5 into
    // 2000. A reduction that also crops takes the path below.
    if (shrinking && rect.x == 0 && rect.y == 0 && std::lround(source->width() * scaleX) == result->width() &&
        std::lround(source->height() * scaleY) == result->height()) {
        // A plain reduction: area averaging keeps fine detail from aliasing.
        cv::resize(view(*source), destination, destination.size(), 0, 0, cv::INTER_AREA);
        return result;
    }
    // The matrix already leads from destination to source, so WARP_INVERSE_MAP keeps OpenCV from
    // inverting it. Points outside the source become transparent black.
    cv::warpAffine(view(*source), destination, inverse, destination.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
    return result;
}

PixelBufferRef ImageOperations::rotate180(const PixelBufferRef& source, bool opaque) {
    if (!usable(source))
        return nullptr;
    PixelBufferRef result = make(source->width(), source->height());
    if (!result)
        return nullptr;
    cv::rotate(view(*source), view(*result), cv::ROTATE_180);
    if (opaque)
        makeOpaque(*result);
    return result;
}

PixelBufferRef ImageOperations::applyOrientation(const PixelBufferRef& source, int orientation) {
    // This returns the source itself, not a copy, so the caller then shares its pixels. An
    // unusable source also comes back as given.
    if (!usable(source) || orientation == 1 || !ImageOrientation::isValid(orientation))
        return source;
    // Left empty so that OpenCV can size it: orientations 5 to 8 turn 4000x3000 into 3000x4000.
    cv::Mat turned;
    const cv::Mat input = view(*source);
    switch (orientation) {
    case 2:
        cv::flip(input, turned, 1);
        break;
    case 3:
        cv::rotate(input, turned, cv::ROTATE_180);
        break;
    case 4:
        cv::flip(input, turned, 0);
        break;
    case 5:
        cv::transpose(input, turned);
        break;
    case 6:
        cv::rotate(input, turned, cv::ROTATE_90_CLOCKWISE);
        break;
    // Transposing takes (x, y) to (y, x) and the half turn then to (-y, -x), a mirror about the
    // other diagonal.
    case 7: {
        cv::Mat transposed;
        cv::transpose(input, transposed);
        cv::rotate(transposed, turned, cv::ROTATE_180);
        break;
    }
    case 8:
        cv::rotate(input, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    default:
        return source;
    }
    return fromMat(turned);
}

PixelBufferRef ImageOperations::merge(const PixelBufferRef& first, const PixelBufferRef& second, bool vertical,
                                      bool opaque) {
    if (!usable(first) || !usable(second))
        return nullptr;
    const int width = vertical ? std::max(first->width(), second->width()) : first->width() + second->width();
    const int height = vertical ? first->height() + second->height() : std::max(first->height(), second->height());
    // The size limit applies to the sum: two pictures 20000 wide side by side need 40000 and give
    // null.
    PixelBufferRef result = make(width, height);
    if (!result)
        return nullptr;
    cv::Mat canvas = view(*result);
    canvas.setTo(cv::Scalar(0, 0, 0, opaque ? 255 : 0));
    view(*first).copyTo(canvas(cv::Rect(0, 0, first->width(), first->height())));
    const cv::Rect secondPlace = vertical ? cv::Rect(0, first->height(), second->width(), second->height())
                                          : cv::Rect(first->width(), 0, second->width(), second->height());
    view(*second).copyTo(canvas(secondPlace));
    // The copies brought each picture's own alpha along, so it is overwritten here.
    if (opaque)
        makeOpaque(*result);
    return result;
}

std::pair<PixelBufferRef, PixelBufferRef> ImageOperations::split(const PixelBufferRef& source, bool vertical) {
    if (!usable(source))
        return {};
    const int width = vertical ? source->width() : source->width() / 2;
    const int height = vertical ? source->height() / 2 : source->height();
    // A picture one pixel wide has no halves, so both results are null.
    if (width <= 0 || height <= 0)
        return {};
    const cv::Mat input = view(*source);
    const cv::Rect firstPlace(0, 0, width, height);
    const cv::Rect secondPlace = vertical ? cv::Rect(0, height, width, height) : cv::Rect(width, 0, width, height);
    // The rectangles are views into the source; fromMat copies them, so the halves do not depend
    // on its memory.
    return {fromMat(input(firstPlace)), fromMat(input(secondPlace))};
}

void ImageOperations::makeOpaque(PixelBuffer& buffer) {
    if (buffer.format() != PixelFormat::BGRA32)
        return;
    for (int y = 0; y < buffer.height(); ++y) {
        // Rows are looked up one by one because a row may take more bytes than its pixels; alpha
        // is the fourth byte of each pixel.
        uint8_t* row = buffer.row(0, y);
        for (int x = 0; x < buffer.width(); ++x)
            row[size_t(x) * 4 + 3] = 255;
    }
}

}  // namespace lumo
