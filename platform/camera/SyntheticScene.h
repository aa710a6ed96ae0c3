#pragma once

#include "camera/CaptureDeviceType.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lumo {

// The picture the synthetic cameras film. The wider camera of a pair shows
// red vertical stripes, the narrower one blue horizontal stripes, drifting
// two pixels a frame; the wider camera's stripes sit kDisparityPixels to the
// side. Across the top, a row of black and white blocks carries the frame's
// number and the next row the camera that filmed it, so that swapped eyes,
// lost or reordered frames and the wrong camera show in any decoded copy.
class SyntheticScene {
public:
    static constexpr int kCounterBits = 10;
    static constexpr int kCameraBits = 3;
    static constexpr int kDisparityPixels = 12;

    enum class Role { wider, narrower };

    // A BGRA picture of `camera` in the role, showing frame `frame`.
    static PixelBufferRef paint(int width, int height, Role role, CaptureDeviceType camera, int frame);
    static void paint(uint8_t* bgra, size_t bytesPerRow, int width, int height, Role role, CaptureDeviceType camera,
                      int frame);
    // Rows [top, top + rows) of that picture, into `bgra` (whose first row
    // is row `top`): a picture painted a band at a time.
    static void paintRows(uint8_t* bgra, size_t bytesPerRow, int width, int height, int top, int rows, Role role,
                          CaptureDeviceType camera, int frame);
    // The same picture in a camera format (BGRA, "420v" or "x420", BT.709 or
    // BT.2020 HLG tags).
    static PixelBufferRef paint(PixelFormat format, int width, int height, Role role, CaptureDeviceType camera,
                                int frame);
    static PixelBufferRef convert(const PixelBuffer& bgra, PixelFormat format);
    // The same into `image` of the same size, in its format.
    static void convert(const PixelBuffer& bgra, PixelBuffer& image);
    // Rows [top, top + rows) of `image` (an even top in 4:2:0) from BGRA
    // rows (the first is row `top`), with the format's colour tags.
    static void convertRows(const uint8_t* bgra, size_t bytesPerRow, PixelBuffer& image, int top, int rows);

    // What a decoded BGRA picture shows.
    struct Identity {
        StereoView eye = StereoView::Unset;  // wider = Left, narrower = Right
        int frame = -1;
        std::optional<CaptureDeviceType> camera;
    };
    static Identity identify(const uint8_t* bgra, int width, int height, size_t bytesPerRow);
    static Identity identify(const PixelBuffer& buffer);  // BGRA, 420v or x420
    static int blockSize(int width);
};

}  // namespace lumo
