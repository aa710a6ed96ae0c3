#include "image/ImageOrientation.h"

#include <array>

namespace lumo {

namespace {

// Each orientation as the 2x2 matrix taking stored coordinates (x right,
// y down, about the centre) to displayed ones: {a, b, c, d} = [[a, b], [c, d]].
using Matrix = std::array<int, 4>;

constexpr std::array<Matrix, 9> kMatrices = {{
    {0, 0, 0, 0},    // unused
    {1, 0, 0, 1},    // 1: as stored
    {-1, 0, 0, 1},   // 2: mirrored left-right
    {-1, 0, 0, -1},  // 3: turned 180 degrees
    {1, 0, 0, -1},   // 4: mirrored top-bottom
    {0, 1, 1, 0},    // 5: transposed
    {0, -1, 1, 0},   // 6: turned 90 degrees clockwise
    {0, -1, -1, 0},  // 7: transversed
    {0, 1, -1, 0},   // 8: turned 90 degrees anti-clockwise
}};

// Rotation then mirror for each orientation, as HEIF lists them.
constexpr std::array<ImageOrientation::HeifTransform, 9> kHeifTransforms = {{
    {0, ImageOrientation::Mirror::Unset},
    {0, ImageOrientation::Mirror::Unset},
    {0, ImageOrientation::Mirror::LeftRight},
    {2, ImageOrientation::Mirror::Unset},
    {0, ImageOrientation::Mirror::TopBottom},
    {3, ImageOrientation::Mirror::LeftRight},
    {3, ImageOrientation::Mirror::Unset},
    {3, ImageOrientation::Mirror::TopBottom},
    {1, ImageOrientation::Mirror::Unset},
}};

Matrix multiply(const Matrix& a, const Matrix& b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}

int orientationOf(const Matrix& m) {
    for (int orientation = 1; orientation <= 8; ++orientation)
        if (kMatrices[size_t(orientation)] == m)
            return orientation;
    return 1;
}

Matrix stepMatrix(const ImageOrientation::Step& step) {
    if (step.mirror == ImageOrientation::Mirror::LeftRight)
        return kMatrices[2];
    if (step.mirror == ImageOrientation::Mirror::TopBottom)
        return kMatrices[4];
    Matrix m = kMatrices[1];
    for (int turn = 0; turn < (step.quarterTurnsAntiClockwise % 4 + 4) % 4; ++turn)
        m = multiply(kMatrices[8], m);
    return m;
}

}  // namespace

ImageOrientation::HeifTransform ImageOrientation::heifTransform(int orientation) {
    return isValid(orientation) ? kHeifTransforms[size_t(orientation)] : HeifTransform{};
}

int ImageOrientation::fromSteps(const std::vector<Step>& steps) {
    Matrix m = kMatrices[1];
    for (const Step& step : steps)
        m = multiply(stepMatrix(step), m);
    return orientationOf(m);
}

int ImageOrientation::inverse(int orientation) {
    if (!isValid(orientation))
        return 1;
    const Matrix& m = kMatrices[size_t(orientation)];
    // The inverse of an orthogonal integer matrix is its transpose.
    return orientationOf({m[0], m[2], m[1], m[3]});
}

}  // namespace lumo
