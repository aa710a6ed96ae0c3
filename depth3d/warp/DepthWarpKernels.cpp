#include "warp/DepthWarpKernels.h"

#include "dispatch/ParallelFor.h"

#include <cmath>
#include <cstring>

namespace lumo {

namespace {

// Rows are few enough per range that a photo spreads over every thread.
constexpr int kRowsPerRange = 16;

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
        for (int y = begin; y < end; ++y) {
            const uint8_t* source = photo.row(0, y);
            const float* depthRow = depth.ptr<float>(y);
            uint8_t* target = view->row(0, y);
            for (int x = 0; x < width; ++x) {
                uint8_t* out = target + size_t(x) * 4;
                const float sampleX = float(x) - scale * depthRow[x];
                if (!(sampleX >= 0.f) || sampleX > float(width - 1)) {
                    std::memset(out, 0, 4);
                    continue;
                }
                const int left = int(sampleX);
                const int right = std::min(left + 1, width - 1);
                const float fraction = sampleX - float(left);
                const uint8_t* a = source + size_t(left) * 4;
                const uint8_t* b = source + size_t(right) * 4;
                for (int channel = 0; channel < 4; ++channel)
                    out[channel] = uint8_t(std::lround(a[channel] + (b[channel] - a[channel]) * fraction));
                // A covered pixel stays covered whatever the photo's own alpha.
                if (out[3] == 0)
                    out[3] = 1;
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
