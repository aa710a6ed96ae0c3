/*
 * Lays out an image's planes, allocates them and paints them black. create checks format and size
 * before it calls the constructor, which relies on that. The constructor sets the row lengths
 * first, because each plane's byte count is its row length times its height, and then either
 * leaves the bytes unwritten or fills them.
 */
#include "media/PixelBuffer.h"

#include <algorithm>
#include <cstring>

namespace lumo {

namespace {

constexpr size_t kRowAlignment = 64;

// Rounds up to a multiple of 64: 400 bytes become 448.
size_t alignedRow(size_t bytes) {
    return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

}  // namespace

std::string fourCharCode(PixelFormat format) {
    switch (format) {
    case PixelFormat::BGRA32:
        return "BGRA";
    case PixelFormat::YUV420BiPlanar8:
        return "420v";
    case PixelFormat::YUV420BiPlanar10:
        return "x420";
    case PixelFormat::Unset:
        break;
    }
    return "????";
}

std::shared_ptr<PixelBuffer> PixelBuffer::create(PixelFormat format, int width, int height, Fill fill) {
    if (format == PixelFormat::Unset || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return nullptr;
    // Chroma is halved in both directions, so an odd size would leave a column or row without its
    // sample.
    if (format != PixelFormat::BGRA32 && (width % 2 != 0 || height % 2 != 0))
        return nullptr;
    // The constructor is private, which rules out make_shared.
    return std::shared_ptr<PixelBuffer>(new PixelBuffer(format, width, height, fill));
}

PixelBuffer::PixelBuffer(PixelFormat format, int width, int height, Fill fill)
    : m_format(format), m_width(width), m_height(height) {
    switch (format) {
    case PixelFormat::BGRA32:
        m_planes.resize(1);
        m_planes[0].bytesPerRow = alignedRow(size_t(width) * 4);
        break;
    case PixelFormat::YUV420BiPlanar8:
        m_planes.resize(2);
        m_planes[0].bytesPerRow = alignedRow(size_t(width));
        // Half as many samples, but two bytes for each CbCr pair: the row is as long as the luma
        // row.
        m_planes[1].bytesPerRow = alignedRow(size_t(width));
        break;
    case PixelFormat::YUV420BiPlanar10:
        m_planes.resize(2);
        m_planes[0].bytesPerRow = alignedRow(size_t(width) * 2);
        m_planes[1].bytesPerRow = alignedRow(size_t(width) * 2);
        break;
    case PixelFormat::Unset:
        break;
    }
    const auto bytes = [&](int plane) { return m_planes[size_t(plane)].bytesPerRow * size_t(planeHeight(plane)); };
    if (fill == Fill::unfilled) {
        // The painter's first write is the first touch of the memory.
        for (int plane = 0; plane < planeCount(); ++plane)
            m_planes[size_t(plane)].bytes.resize(bytes(plane));
        return;
    }
    // Zeroing covers the row padding too, which clearToBlack does not reach for BGRA.
    for (int plane = 0; plane < planeCount(); ++plane)
        m_planes[size_t(plane)].bytes.resize(bytes(plane), uint8_t(0));
    clearToBlack();
}

// For the chroma plane this counts CbCr pairs, not bytes.
int PixelBuffer::planeWidth(int plane) const {
    return plane == 0 ? m_width : m_width / 2;
}

int PixelBuffer::planeHeight(int plane) const {
    return plane == 0 ? m_height : m_height / 2;
}

void PixelBuffer::clearToBlack() {
    switch (m_format) {
    case PixelFormat::BGRA32:
        for (int y = 0; y < m_height; ++y) {
            uint8_t* p = row(0, y);
            for (int x = 0; x < m_width; ++x, p += 4) {
                p[0] = p[1] = p[2] = 0;
                // Black is opaque: alpha is full while the colours are 0.
                p[3] = 255;
            }
        }
        break;
    case PixelFormat::YUV420BiPlanar8:
        // Video-range black is luma 16 with neutral chroma 128; the fill includes the padding.
        std::fill(m_planes[0].bytes.begin(), m_planes[0].bytes.end(), uint8_t(16));
        std::fill(m_planes[1].bytes.begin(), m_planes[1].bytes.end(), uint8_t(128));
        break;
    case PixelFormat::YUV420BiPlanar10: {
        // Writes each word low byte first.
        auto fillWords = [](auto& bytes, uint16_t value) {
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                bytes[i] = uint8_t(value & 0xff);
                bytes[i + 1] = uint8_t(value >> 8);
            }
        };
        // The 10-bit levels 64 and 512 move into the high bits: 64 << 6 is 0x1000, stored as 00
        // 10.
        fillWords(m_planes[0].bytes, uint16_t(64 << 6));
        fillWords(m_planes[1].bytes, uint16_t(512 << 6));
        break;
    }
    case PixelFormat::Unset:
        break;
    }
}

}  // namespace lumo
