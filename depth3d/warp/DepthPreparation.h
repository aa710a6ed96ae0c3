#pragma once

#include "media/Error.h"

#include <opencv2/core/mat.hpp>

namespace lumo {

// Smooths a depth map away from its edges, as the warp needs it: with D the
// depth (CV_32FC1),
//   E = edges(D) x 3              Sobel gradient magnitude (a unit step gives 1)
//   T = threshold(E, 0.01)        1 above the threshold, else 0
//   B = gaussianBlur(T, 10)       separable Gaussian, sigma = radius
//   M = threshold(B, 0.01)        the edge mask
//   S = gaussianBlur(D, 5)
//   result = M * D + (1 - M) * S  blend with the mask
// so near depth edges the depth stays as it is and elsewhere it is smoothed.
class DepthPreparation {
public:
    DepthPreparation() = delete;

    static constexpr double kEdgeIntensity = 3;
    static constexpr double kThreshold = 0.01;
    static constexpr double kMaskRadius = 10;
    static constexpr double kSmoothRadius = 5;

    static cv::Mat edges(const cv::Mat& image, double intensity);
    static cv::Mat threshold(const cv::Mat& image, double threshold);
    static cv::Mat gaussianBlur(const cv::Mat& image, double radius);
    // mask * image + (1 - mask) * background
    static cv::Mat blendWithMask(const cv::Mat& image, const cv::Mat& background, const cv::Mat& mask);

    // InvalidInput for an empty map or one that is not CV_32FC1.
    static Result<cv::Mat> prepareDepth(const cv::Mat& depth);
};

}  // namespace lumo
