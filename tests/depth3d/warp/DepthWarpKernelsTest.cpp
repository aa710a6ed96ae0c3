/*
 * Runs synthetic photos and depth maps through the two warp passes and the depth preparation, and
 * checks where the pixels end up. A test paints a photo whose columns can be told apart, or a
 * white shape on black, pairs it with a float depth map of the same size, and calls `view`, which
 * warps and then fills the holes. A positive intensity gives the left view and a negative one the
 * right. The results are then compared pixel by pixel with the source, or by the position of the
 * white shape. The last test feeds noisy depth to the preparation alone.
 */
#include "warp/DepthPreparation.h"
#include "warp/DepthWarp.h"
#include "warp/DepthWarpKernels.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <random>
#include <utility>

namespace lumo {
namespace {

// Chosen with the intensity in mind: 0.0275 * 800 = 22, so depth 1 moves a pixel 22 columns and
// depth 0.5 moves it 11. Whole-pixel shifts let the tests demand exact colours. A new width needs
// the shifts below worked out again.
constexpr int kWidth = 800;
constexpr int kHeight = 60;

// Every column a colour of its own (B = x % 256, G = x / 256, R = y).
PixelBufferRef columnPhoto() {
    // One byte cannot number 800 columns, so blue and green share the job: column 300 is B = 44, G
    // = 1. The row goes into red, which holds it while the height stays at 256 or less.
    PixelBufferRef photo = PixelBuffer::create(PixelFormat::BGRA32, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* pixel = photo->row(0, y) + x * 4;
            pixel[0] = uint8_t(x % 256);
            pixel[1] = uint8_t(x / 256);
            pixel[2] = uint8_t(y);
            pixel[3] = 255;
        }
    }
    return photo;
}

const uint8_t* at(const PixelBuffer& buffer, int x, int y) {
    return buffer.row(0, y) + x * 4;
}

// Compares alpha as well as colour, so a pixel of the right colour that is still transparent does
// not match.
bool samePixel(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, 4) == 0;
}

// The whole path to a finished view: the warp, then the alpha pass that fills what the warp left
// uncovered. The checks are EXPECT because a gtest ASSERT cannot be used in a function that
// returns a value; a failed warp skips the second pass and gives null.
PixelBufferRef view(const PixelBuffer& photo, const cv::Mat& depth, double intensity) {
    PixelBufferRef warped = DepthWarpKernels::depthWarpFilter(photo, depth, intensity);
    EXPECT_TRUE(warped);
    PixelBufferRef filled = warped ? DepthWarpKernels::processAlpha(*warped) : nullptr;
    EXPECT_TRUE(filled);
    return filled;
}

// The mean column of the white pixels of a row.
double whiteCentroid(const PixelBuffer& buffer, int y) {
    double sum = 0;
    double count = 0;
    for (int x = 0; x < buffer.width(); ++x) {
        // Green serves as the weight, so a blended edge pixel counts in part: a value of 51 adds
        // 0.2 of a pixel. This lets the centroid show shifts smaller than a column.
        const double weight = at(buffer, x, y)[1] / 255.0;
        sum += weight * x;
        count += weight;
    }
    // -1 lies outside the picture and marks a row without white, which also avoids dividing by
    // zero.
    return count > 0 ? sum / count : -1;
}

TEST(DepthWarpKernelsTest, ZeroDepthGivesThePhotoInBothViews) {
    PixelBufferRef photo = columnPhoto();
    const cv::Mat zero(kHeight, kWidth, CV_32FC1, cv::Scalar(0));
    // Without depth the sign of the intensity must make no difference: both views equal the photo,
    // alpha included.
    for (double intensity : {DepthWarp::kIntensity, -DepthWarp::kIntensity}) {
        SCOPED_TRACE(intensity);
        PixelBufferRef result = view(*photo, zero, intensity);
        for (int y = 0; y < kHeight; ++y)
            ASSERT_EQ(std::memcmp(result->row(0, y), photo->row(0, y), size_t(kWidth) * 4), 0) << "row " << y;
    }
}

TEST(DepthWarpKernelsTest, ConstantDepthShiftsTheViewsByKcWMirrored) {
    PixelBufferRef photo = columnPhoto();
    const float depth = 0.5f;  // k * c * W = 0.0275 * 0.5 * 800 = 11 pixels
    // The tests below index whole columns, so this must stay equal to the product above; depth
    // 0.25 would give 5.5 and no exact source column.
    const int shift = 11;
    const cv::Mat constant(kHeight, kWidth, CV_32FC1, cv::Scalar(depth));
    PixelBufferRef left = view(*photo, constant, DepthWarp::kIntensity);
    PixelBufferRef right = view(*photo, constant, -DepthWarp::kIntensity);
    for (int y : {0, 30, kHeight - 1}) {
        for (int x = 0; x < kWidth; ++x) {
            // In the left view column 100 shows source column 89, and column 5 would need -6, so
            // it is clamped to 0.
            SCOPED_TRACE(::testing::Message() << "x " << x << " y " << y);
            // The left view moves right; its uncovered left edge takes the
            // nearest covered pixel, which shows column 0.
            const int leftSource = std::max(x - shift, 0);
            ASSERT_TRUE(samePixel(at(*left, x, y), at(*photo, leftSource, y)));
            // The mirror case: the right view moves left, so column 100 shows source column 111.
            // From column 789 on the source would lie past the photo, and the last column, 799, is
            // repeated.
            const int rightSource = std::min(x + shift, kWidth - 1);
            ASSERT_TRUE(samePixel(at(*right, x, y), at(*photo, rightSource, y)));
        }
    }
}

TEST(DepthWarpKernelsTest, NearSquareMovesRightInTheLeftViewAndLeftInTheRight) {
    PixelBufferRef photo = PixelBuffer::create(PixelFormat::BGRA32, kWidth, kHeight);
    // The background has some depth of its own, so it moves too, by 2.2 pixels against the
    // square's 22. It is black and adds nothing to the centroid.
    cv::Mat depth(kHeight, kWidth, CV_32FC1, cv::Scalar(0.1f));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool square = x >= 300 && x < 360 && y >= 10 && y < 50;
            uint8_t* pixel = photo->row(0, y) + x * 4;
            pixel[0] = pixel[1] = pixel[2] = square ? 255 : 0;
            pixel[3] = 255;
            if (square)
                depth.at<float>(y, x) = 1.0f;  // nearer
        }
    }
    const double original = whiteCentroid(*photo, 30);
    // The temporary returned by `view` lives until the end of the full expression, so the
    // dereferenced buffer is still there while the centroid is taken.
    const double inLeft = whiteCentroid(*view(*photo, depth, DepthWarp::kIntensity), 30);
    const double inRight = whiteCentroid(*view(*photo, depth, -DepthWarp::kIntensity), 30);
    // The bounds of 5 pixels are loose and test the direction; the check after them tests that the
    // two views move by the same amount, to within half a pixel.
    EXPECT_GT(inLeft, original + 5);
    EXPECT_LT(inRight, original - 5);
    EXPECT_NEAR(inLeft - original, original - inRight, 0.5);
}

// A white 60-pixel square at depth 1 on a black background at depth 0, in
// the middle of an 800-pixel row.
struct NearSquare {
    PixelBufferRef photo;
    cv::Mat depth;
};

// The condition looks at x alone, so the white area is a band over the full height, and the first
// and last rows can be tested like the middle one. With left 370 and size 60 it covers columns 370
// to 429.
NearSquare nearSquare(int left, int size) {
    NearSquare scene{PixelBuffer::create(PixelFormat::BGRA32, kWidth, kHeight),
                     cv::Mat(kHeight, kWidth, CV_32FC1, cv::Scalar(0.f))};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool square = x >= left && x < left + size;
            uint8_t* pixel = scene.photo->row(0, y) + x * 4;
            pixel[0] = pixel[1] = pixel[2] = square ? 255 : 0;
            pixel[3] = 255;
            if (square)
                scene.depth.at<float>(y, x) = 1.f;
        }
    }
    return scene;
}

// The first and last column of the white run of a row (-1 when none).
std::pair<int, int> whiteRun(const PixelBuffer& buffer, int y) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < buffer.width(); ++x) {
        // `last` moves on at each light pixel, even after a dark gap. White left behind at the old
        // place therefore stretches the run and fails the width check of the caller.
        if (at(buffer, x, y)[1] > 127) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return {first, last};
}

TEST(DepthWarpKernelsTest, ANearSquareMovesWholeByItsNominalDisparity) {
    struct Case {
        const char* name;
        int left;
        bool prepared;  // through the depth preparation, as a photo goes
    };
    // The squares near the edges still fit after the shift of 22: the one at 30 goes to 8..67 in
    // the right view, the one at 700 to 722..781 in the left. Placed closer to an edge, a square
    // would be cut off and its width and centroid would no longer fit the checks.
    const Case cases[] = {
        {"middle", 370, false},
        {"middle, prepared depth", 370, true},
        {"near the left edge", 30, false},
        {"near the right edge", 700, true},
    };
    const int size = 60;
    // k * W * d for each view: 0.0275 * 800 * 1 = 22 pixels, 44 between the views.
    const double nominal = 2 * DepthWarp::kIntensity * kWidth;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NearSquare scene = nearSquare(c.left, size);
        cv::Mat depth = scene.depth;
        if (c.prepared) {
            Result<cv::Mat> prepared = DepthPreparation::prepareDepth(scene.depth);
            ASSERT_TRUE(prepared.ok());
            depth = prepared.value();
        }
        PixelBufferRef left = view(*scene.photo, depth, DepthWarp::kIntensity);
        PixelBufferRef right = view(*scene.photo, depth, -DepthWarp::kIntensity);
        for (int y : {0, kHeight / 2, kHeight - 1}) {
            SCOPED_TRACE(::testing::Message() << "row " << y);
            const auto [leftFirst, leftLast] = whiteRun(*left, y);
            const auto [rightFirst, rightLast] = whiteRun(*right, y);
            // A row without white gives -1 for both ends, which would count as a run one pixel
            // wide, so it is ruled out first.
            ASSERT_GE(leftFirst, 0);
            ASSERT_GE(rightFirst, 0);
            // Ten percent of 60 allows a run of 54 to 66 columns, room for soft edges but not for
            // a stretched or torn square.
            EXPECT_NEAR(leftLast - leftFirst + 1, size, size * 0.1);
            EXPECT_NEAR(rightLast - rightFirst + 1, size, size * 0.1);
            const double disparity = whiteCentroid(*left, y) - whiteCentroid(*right, y);
            EXPECT_NEAR(disparity, nominal, nominal * 0.1);
            // Nothing of the square is left behind where it stood.
            const double original = c.left + (size - 1) / 2.0;
            // The disparity of 44 would also come out if one view moved by all of it and the other
            // stood still. These two checks pin each view to its half, 22 give or take 2.2,
            // measured from the centre of the columns: 370 + 29.5 = 399.5.
            EXPECT_NEAR(whiteCentroid(*left, y) - original, nominal / 2, nominal * 0.05);
            EXPECT_NEAR(original - whiteCentroid(*right, y), nominal / 2, nominal * 0.05);
        }
    }
}

TEST(DepthWarpKernelsTest, TheNearerOfTwoSurfacesLandingOnAPixelWins) {
    // A near band (depth 1) left of a farther one (depth 0.5): in the left
    // view the near band moves 22 pixels and the far one 11, so the near band
    // covers the far one's first 11 columns.
    PixelBufferRef photo = columnPhoto();
    cv::Mat depth(kHeight, kWidth, CV_32FC1, cv::Scalar(0.f));
    // `colRange` leaves out its end and shares the data of `depth`, so `setTo` writes into the map
    // itself. The near band 340..399 lands on 362..421 and the far band 400..459 on 411..470; both
    // claim columns 411..421.
    depth.colRange(340, 400).setTo(1.f);
    depth.colRange(400, 460).setTo(0.5f);
    PixelBufferRef left = view(*photo, depth, DepthWarp::kIntensity);
    for (int y : {0, 5, kHeight - 1}) {
        for (int x = 362; x < 422; ++x)
            ASSERT_TRUE(samePixel(at(*left, x, y), at(*photo, x - 22, y))) << x;
        for (int x = 422; x < 471; ++x)
            ASSERT_TRUE(samePixel(at(*left, x, y), at(*photo, x - 11, y))) << x;
    }
}

TEST(DepthWarpKernelsTest, NoTransparentPixelAfterTheAlphaPass) {
    PixelBufferRef photo = columnPhoto();
    cv::Mat depth(kHeight, kWidth, CV_32FC1);
    // Random depth sends neighbouring columns different distances, up to 22 pixels, which tears
    // holes all over the picture. The two passes are called one by one here because `view` would
    // hide the state between them.
    cv::randu(depth, 0.f, 1.f);
    for (double intensity : {DepthWarp::kIntensity, -DepthWarp::kIntensity}) {
        PixelBufferRef warped = DepthWarpKernels::depthWarpFilter(*photo, depth, intensity);
        ASSERT_TRUE(warped);
        int transparent = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                transparent += at(*warped, x, y)[3] == 0;
        EXPECT_GT(transparent, 0) << "the warp leaves uncovered pixels to fill";
        PixelBufferRef filled = DepthWarpKernels::processAlpha(*warped);
        // Full opacity is required, not merely a value other than zero, so a half-transparent fill
        // fails too.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_EQ(at(*filled, x, y)[3], 255) << x << "," << y;
    }
    // Wrong sizes give no view.
    EXPECT_FALSE(DepthWarpKernels::depthWarpFilter(*photo, cv::Mat(kHeight, kWidth - 1, CV_32FC1), 0.1));
}

TEST(DepthPreparationTest, KeepsDepthAtStrongEdgesAndSmoothsFlatRegions) {
    const int width = 200;
    const int height = 80;
    cv::Mat depth(height, width, CV_32FC1);
    // A fixed seed repeats the same noise on each run. Its range of 0.0004 either way is tiny
    // beside the step of 0.6 at column 60.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.0004f, 0.0004f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            depth.at<float>(y, x) = (x < 60 ? 0.2f : 0.8f) + noise(random);
    Result<cv::Mat> prepared = DepthPreparation::prepareDepth(depth);
    ASSERT_TRUE(prepared.ok());
    // At the step the depth is untouched.
    for (int y : {10, 40, 70}) {
        // The last two columns before the step and the first two after it.
        for (int x : {58, 59, 60, 61}) {
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            EXPECT_FLOAT_EQ(prepared.value().at<float>(y, x), depth.at<float>(y, x));
        }
    }
    // Far from it the noise is smoothed away.
    const cv::Rect flat(120, 20, 60, 40);
    cv::Scalar before;
    cv::Scalar beforeDeviation;
    cv::meanStdDev(depth(flat), before, beforeDeviation);
    cv::Scalar after;
    cv::Scalar afterDeviation;
    cv::meanStdDev(prepared.value()(flat), after, afterDeviation);
    // The mean must hold while the spread falls below a quarter. Checking the spread alone would
    // accept a result flattened to a wrong depth.
    EXPECT_NEAR(after[0], before[0], 1e-4);
    EXPECT_LT(afterDeviation[0], beforeDeviation[0] / 4);

    // An empty matrix and one of 8-bit values are both refused with an error, so callers must pass
    // float depth.
    EXPECT_FALSE(DepthPreparation::prepareDepth(cv::Mat()).ok());
    EXPECT_FALSE(DepthPreparation::prepareDepth(cv::Mat(4, 4, CV_8UC1)).ok());
}

}  // namespace
}  // namespace lumo
