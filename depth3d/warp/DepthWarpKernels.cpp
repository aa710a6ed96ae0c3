#include "warp/DepthWarpKernels.h"

#include "dispatch/ParallelFor.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace lumo {

namespace {

// Rows are few enough per range that a photo spreads over every thread.
constexpr int kRowsPerRange = 16;

// Neighbouring photo pixels that land further apart than this open a gap:
// background that the nearer surface hid and that no photo pixel shows.
constexpr float kLargestStretch = 2.f;

}  // namespace

PixelBufferRef DepthWarpKernels::depthWarpFilter(const PixelBuffer& photo, const cv::Mat& depth, double intensity) {
    const int width = photo.width();
    const int height = photo.height();
    if (photo.format() != PixelFormat::BGRA32 || depth.type() != CV_32FC1 || depth.cols != width ||
        depth.rows != height || width < 1 || height < 1 || !std::isfinite(intensity))
        return nullptr;
    PixelBufferRef view = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    const float scale = float(intensity * width);
    parallelFor(height, kRowsPerRange, [&](int begin, int end) {
        std::vector<float> nearest(static_cast<size_t>(width));
        std::vector<uint8_t> stretched(static_cast<size_t>(width));
        for (int y = begin; y < end; ++y) {
            const uint8_t* source = photo.row(0, y);
            const float* depthRow = depth.ptr<float>(y);
            uint8_t* target = view->row(0, y);
            std::memset(target, 0, size_t(width) * 4);
            std::fill(nearest.begin(), nearest.end(), -std::numeric_limits<float>::infinity());
            std::fill(stretched.begin(), stretched.end(), uint8_t(1));
            // Where source pixel i lands; a non-finite depth keeps its pixel in place.
            auto landing = [&](int i) {
                const float d = std::isfinite(depthRow[i]) ? depthRow[i] : 0.f;
                return std::pair{float(i) + scale * d, d};
            };
            // Paints output pixel x unless a nearer surface (or, at the same
            // depth, a surface that is not a stretched gap) is there already.
            auto paint = [&](int x, float z, bool gap, const uint8_t* a, const uint8_t* b, float fraction) {
                const size_t at = size_t(x);
                if (z < nearest[at] || (z == nearest[at] && (gap || !stretched[at])))
                    return;
                nearest[at] = z;
                stretched[at] = gap;
                uint8_t* out = target + at * 4;
                for (int channel = 0; channel < 4; ++channel)
                    out[channel] = uint8_t(std::lround(a[channel] + (b[channel] - a[channel]) * fraction));
                // A covered pixel stays covered whatever the photo's own alpha.
                if (out[3] == 0)
                    out[3] = 1;
            };
            auto [from, fromDepth] = landing(0);
            if (width == 1 && from >= 0.f && from <= 0.f)
                paint(0, fromDepth, false, source, source, 0.f);
            for (int i = 0; i + 1 < width; ++i) {
                const auto [to, toDepth] = landing(i + 1);
                const uint8_t* a = source + size_t(i) * 4;
                const uint8_t* b = a + 4;
                // A span that folds back is hidden behind its own neighbours.
                if (to >= from) {
                    const int first = std::max(int(std::ceil(from)), 0);
                    const int last = std::min(int(std::floor(to)), width - 1);
                    const bool gap = to - from > kLargestStretch;
                    for (int x = first; x <= last; ++x) {
                        if (gap) {
                            // Uncovered background: the farther side stretches over it.
                            const bool fromIsFar = fromDepth <= toDepth;
                            paint(x, std::min(fromDepth, toDepth), true, fromIsFar ? a : b, fromIsFar ? a : b, 0.f);
                        } else {
                            const float fraction = to > from ? (float(x) - from) / (to - from) : 0.f;
                            paint(x, fromDepth + (toDepth - fromDepth) * fraction, false, a, b, fraction);
                        }
                    }
                }
                from = to;
                fromDepth = toDepth;
            }
        }
    });
    return view;
}

PixelBufferRef DepthWarpKernels::processAlpha(const PixelBuffer& view) {
    if (view.format() != PixelFormat::BGRA32)
        return nullptr;
    const int width = view.width();
    const int height = view.height();
    PixelBufferRef filled = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    parallelFor(height, kRowsPerRange, [&](int begin, int end) {
        std::vector<int> nearestLeft(size_t(std::max(width, 1)));
        for (int y = begin; y < end; ++y) {
            const uint8_t* source = view.row(0, y);
            uint8_t* target = filled->row(0, y);
            // The nearest covered pixel at or left of x, then the choice with
            // the nearest at or right of x.
            int last = -1;
            for (int x = 0; x < width; ++x) {
                if (source[size_t(x) * 4 + 3] != 0)
                    last = x;
                nearestLeft[size_t(x)] = last;
            }
            int next = -1;
            for (int x = width - 1; x >= 0; --x) {
                if (source[size_t(x) * 4 + 3] != 0)
                    next = x;
                const int left = nearestLeft[size_t(x)];
                int chosen = left;
                if (next >= 0 && (left < 0 || next - x < x - left))
                    chosen = next;
                uint8_t* out = target + size_t(x) * 4;
                if (chosen < 0) {
                    out[0] = out[1] = out[2] = 0;
                } else {
                    std::memcpy(out, source + size_t(chosen) * 4, 3);
                }
                out[3] = 255;
            }
        }
    });
    return filled;
}

}  // namespace lumo
