#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <new>
#include <utility>
#include <vector>

namespace lumo {

// The pixel layouts the engine handles.
enum class PixelFormat {
    Unset = 0,
    BGRA32,            // 'BGRA': one plane, 4 bytes a pixel, B G R A
    YUV420BiPlanar8,   // '420v': Y plane + interleaved CbCr at half size, video range
    YUV420BiPlanar10,  // 'x420': as above in 16-bit words, the 10 bits in the high bits
};

// The four-character code the platform uses for a format ("BGRA", "420v", "x420").
std::string fourCharCode(PixelFormat format);

enum class ColorPrimaries { Unset = 0, BT709, BT2020 };
enum class TransferFunction { Unset = 0, BT709, HLG };
enum class YCbCrMatrix { Unset = 0, BT709, BT2020 };

// The visible part of a frame: a size and the offset of its centre from the
// frame's centre, in pixels.
struct CleanAperture {
    double width = 0;
    double height = 0;
    double horizontalOffset = 0;
    double verticalOffset = 0;
};

// A 3x3 single-precision matrix stored column by column, as camera
// intrinsics are: fx at (column 0, row 0), cy at (column 2, row 1).
struct Matrix3x3 {
    std::array<float, 9> columns{};
    float at(int column, int row) const { return columns[size_t(column) * 3 + size_t(row)]; }
    float& at(int column, int row) { return columns[size_t(column) * 3 + size_t(row)]; }
};

// What travels with a frame besides its pixels.
struct PixelBufferAttachments {
    std::optional<CleanAperture> cleanAperture;
    ColorPrimaries colorPrimaries = ColorPrimaries::Unset;
    TransferFunction transferFunction = TransferFunction::Unset;
    YCbCrMatrix yCbCrMatrix = YCbCrMatrix::Unset;
    // Horizontal over vertical spacing of the pixels; presentation width = width * ratio.
    double pixelAspectRatio = 1.0;
    // Exif values by their property names ("FocalLenIn35mmFilm", ...).
    std::map<std::string, double> exif;
    // The camera maker's dictionary, by key ("6", ...).
    std::map<std::string, double> makerApple;
    std::optional<Matrix3x3> intrinsicMatrix;
};

// An image in memory with one or two planes. Shared by reference
// (PixelBufferRef); rows are padded to 64 bytes.
class PixelBuffer {
public:
    // How a new buffer's pixels start: black, or as the memory held them,
    // for a caller that paints every pixel before anything reads them (the
    // row padding is never painted and holds whatever was there).
    enum class Fill { black, unfilled };

    static std::shared_ptr<PixelBuffer> create(PixelFormat format, int width, int height, Fill fill = Fill::black);

    PixelFormat format() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int planeCount() const { return int(m_planes.size()); }
    int planeWidth(int plane) const;
    int planeHeight(int plane) const;
    size_t bytesPerRow(int plane = 0) const { return m_planes[size_t(plane)].bytesPerRow; }
    uint8_t* data(int plane = 0) { return m_planes[size_t(plane)].bytes.data(); }
    const uint8_t* data(int plane = 0) const { return m_planes[size_t(plane)].bytes.data(); }
    uint8_t* row(int plane, int y) { return data(plane) + size_t(y) * bytesPerRow(plane); }
    const uint8_t* row(int plane, int y) const { return data(plane) + size_t(y) * bytesPerRow(plane); }

    PixelBufferAttachments& attachments() { return m_attachments; }
    const PixelBufferAttachments& attachments() const { return m_attachments; }

    // Width and height as shown: the pixel aspect ratio applied, the clean aperture not.
    double presentationWidth() const { return m_width * m_attachments.pixelAspectRatio; }
    double presentationHeight() const { return m_height; }

    // Fills every plane with black (video-range black for YCbCr).
    void clearToBlack();

private:
    // Makes its bytes without writing them (a resize with no value given
    // leaves them as they are).
    template <typename T>
    struct UnfilledAllocator : std::allocator<T> {
        template <typename U>
        struct rebind {
            using other = UnfilledAllocator<U>;
        };
        UnfilledAllocator() = default;
        template <typename U>
        UnfilledAllocator(const UnfilledAllocator<U>&) {}
        template <typename U>
        void construct(U* at) noexcept {
            ::new (static_cast<void*>(at)) U;
        }
        template <typename U, typename... Args>
        void construct(U* at, Args&&... args) {
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
        }
    };
    struct Plane {
        std::vector<uint8_t, UnfilledAllocator<uint8_t>> bytes;
        size_t bytesPerRow = 0;
    };
    PixelBuffer(PixelFormat format, int width, int height, Fill fill);

    PixelFormat m_format;
    int m_width;
    int m_height;
    std::vector<Plane> m_planes;
    PixelBufferAttachments m_attachments;
};

using PixelBufferRef = std::shared_ptr<PixelBuffer>;

}  // namespace lumo
