/*
 * Prepares a depth map for the warp by smoothing it while keeping it sharp around depth edges.
 * prepareDepth chains the small filters to build an edge mask, then uses that mask to choose
 * between the original and a blurred copy.
 */
#include "warp/DepthPreparation.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace lumo {

cv::Mat DepthPreparation::edges(const cv::Mat& image, double intensity) {
    cv::Mat dx;
    cv::Mat dy;
    // A 3x3 Sobel sums 4 times the step across an edge; / 4 gives the step.
    cv::Sobel(image, dx, CV_32F, 1, 0, 3, 0.25, 0, cv::BORDER_REPLICATE);
    cv::Sobel(image, dy, CV_32F, 0, 1, 3, 0.25, 0, cv::BORDER_REPLICATE);
    cv::Mat magnitude;
    cv::magnitude(dx, dy, magnitude);
    return magnitude * intensity;
}

// The comparison is strict: a value equal to the threshold gives 0.
cv::Mat DepthPreparation::threshold(const cv::Mat& image, double threshold) {
    cv::Mat result;
    cv::threshold(image, result, threshold, 1.0, cv::THRESH_BINARY);
    return result;
}

cv::Mat DepthPreparation::gaussianBlur(const cv::Mat& image, double radius) {
    if (!(radius > 0))
        return image.clone();
    // The kernel reaches three sigmas each way and its size is odd: radius 10 gives 61 x 61,
    // radius 5 gives 31 x 31.
    const int half = int(std::ceil(3 * radius));
    cv::Mat result;
    cv::GaussianBlur(image, result, cv::Size(2 * half + 1, 2 * half + 1), radius, radius, cv::BORDER_REPLICATE);
    return result;
}

cv::Mat DepthPreparation::blendWithMask(const cv::Mat& image, const cv::Mat& background, const cv::Mat& mask) {
    cv::Mat inverse = 1.0 - mask;
    return image.mul(mask) + background.mul(inverse);
}

Result<cv::Mat> DepthPreparation::prepareDepth(const cv::Mat& depth) {
    if (depth.empty() || depth.type() != CV_32FC1)
        return Error::make(ErrorKind::InvalidInput, "The depth map is empty or not one float channel");
    cv::Mat mask = edges(depth, kEdgeIntensity);
    // With intensity 3 and threshold 0.01, a depth step of 0.004 scores 0.012 and counts as an
    // edge, while 0.003 scores 0.009 and does not.
    mask = threshold(mask, kThreshold);
    mask = gaussianBlur(mask, kMaskRadius);
    // The second threshold turns the blurred edge back into 0 or 1, but wider: around a long
    // straight edge two pixels wide, the mask reaches about 20 pixels to each side.
    mask = threshold(mask, kThreshold);
    // result = D * M + S * (1 - M) = S + (D - S) * M, in place.
    cv::Mat result = gaussianBlur(depth, kSmoothRadius);
    cv::Mat difference;
    // Must come before result is changed, as result still holds the blurred map here. With D 0.8
    // and S 0.6, mask 1 gives 0.6 + 0.2 = 0.8 and mask 0 leaves 0.6.
    cv::subtract(depth, result, difference);
    difference = difference.mul(mask);
    mask.release();
    result += difference;
    return result;
}

}  // namespace lumo
