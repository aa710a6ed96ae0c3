#pragma once

#include "media/PixelBuffer.h"

#include <opencv2/core/mat.hpp>

namespace lumo {

// The depth warp's two kernels, as CPU passes run row by row in parallel.
//
// "depthWarpFilter" renders one eye's view: output pixel (x, y) shows the
// photo on the same row at the source position s where s + k * W * d(s) = x,
// W being the photo's width, d the prepared depth (nearer is larger, taken at
// the source, linearly between pixels) and k the intensity. So a near object
// moves whole, by k * W times its depth; where several source positions land
// on one pixel the nearest wins. A positive k (the left view) moves nearer
// points to the right, a negative k (the right view) to the left; a constant
// depth c moves the whole view by k * c * W. Background that a near object
// uncovers takes the colour of the farther side of the edge. Output pixels
// that no source position reaches (beyond the photo's edge) are transparent
// (alpha 0).
//
// "processAlpha" fills every transparent pixel with the nearest covered pixel
// of its row (the left one on a tie) and makes the whole view opaque; a row
// with no covered pixel becomes opaque black.
class DepthWarpKernels {
public:
    DepthWarpKernels() = delete;

    // `photo` is BGRA, `depth` CV_32FC1 of the photo's size; null when they
    // do not fit.
    static PixelBufferRef depthWarpFilter(const PixelBuffer& photo, const cv::Mat& depth, double intensity);
    // A new BGRA buffer; null for a buffer that is not BGRA.
    static PixelBufferRef processAlpha(const PixelBuffer& view);
};

}  // namespace lumo
