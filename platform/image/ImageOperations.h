#pragma once

#include "media/Geometry.h"
#include "media/PixelBuffer.h"

#include <utility>

namespace lumo {

// The picture operations image conversions need, on BGRA pixel buffers
// (top-left origin): crop, scale, turn, merge and split. Each returns a new
// buffer and leaves its input alone; a null result means the input was
// missing, not BGRA, or the result would be empty.
class ImageOperations {
public:
    // The part of `source` inside `rect` (pixels, rounded to whole pixels);
    // what lies outside the source is transparent black.
    static PixelBufferRef crop(const PixelBufferRef& source, Rect rect);

    // `source` scaled by (scaleX, scaleY), then cropped to `rect` given in
    // the scaled picture's pixels; one resampling pass.
    static PixelBufferRef scaleAndCrop(const PixelBufferRef& source, double scaleX, double scaleY, Rect rect);

    // Turned by half a turn. `opaque` makes every alpha 255.
    static PixelBufferRef rotate180(const PixelBufferRef& source, bool opaque);

    // The picture as shown for an Exif orientation (1 to 8): turned and
    // mirrored upright. Orientation 1 (or an invalid one) returns `source`.
    static PixelBufferRef applyOrientation(const PixelBufferRef& source, int orientation);

    // Two pictures next to each other at their own sizes: `first` left (or
    // on top when vertical), `second` right (or below). The canvas is the
    // sum of the widths by the larger height (or the larger width by the sum
    // of the heights); uncovered parts are black, transparent unless opaque.
    static PixelBufferRef merge(const PixelBufferRef& first, const PixelBufferRef& second, bool vertical,
                                bool opaque);

    // The two halves of a picture: left and right, or top and bottom when
    // vertical. Halves are the size divided by 2, rounded down: an odd last
    // column (or row) belongs to neither.
    static std::pair<PixelBufferRef, PixelBufferRef> split(const PixelBufferRef& source, bool vertical);

    // Every alpha set to 255.
    static void makeOpaque(PixelBuffer& buffer);
};

}  // namespace lumo
