/*
 * Draws a test picture that can be recognised again after encoding and decoding, converts it to
 * the camera formats and reads it back. Painting works on a range of rows: it lays down the tinted
 * stripes, then draws over them the parts of the two block rows that fall in the range. Whole
 * pictures are the same call with the full height, so banded and whole painting give the same
 * pixels. Reading samples the block centres for the numbers and compares red with blue below them
 * for the eye, so block size, bit order and tint must stay in step between the two sides.
 */
#include "camera/SyntheticScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace lumo {

namespace {

constexpr int kPeriod = 48;

// The stripes' shade at a phase, one period.
const std::array<uint8_t, kPeriod>& shades() {
    // Filled once, on first use, and a static local's initialisation is thread-safe, so several
    // painters may start together. The values run from 70 to 170: phase 0 gives 120, phase 12
    // gives 170 and phase 36 gives 70.
    static const std::array<uint8_t, kPeriod> table = [] {
        std::array<uint8_t, kPeriod> values{};
        for (int i = 0; i < kPeriod; ++i)
            values[size_t(i)] = uint8_t(70 + 100 * (0.5 + 0.5 * std::sin(i * 2 * M_PI / kPeriod)));
        return values;
    }();
    return table;
}

// Built through bytes so that memory holds blue, green, red, alpha in that order whatever the
// machine's byte order; a shifted integer would depend on it.
uint32_t pixel(uint8_t b, uint8_t g, uint8_t r) {
    uint32_t value;
    const uint8_t bytes[4] = {b, g, r, 255};
    std::memcpy(&value, bytes, 4);
    return value;
}

uint32_t stripe(SyntheticScene::Role role, int phase) {
    // The remainder of a negative number is negative in C++, so the period is added and the
    // remainder taken again: phase -1 becomes 47, not an index before the table.
    const uint8_t shade = shades()[size_t(((phase % kPeriod) + kPeriod) % kPeriod)];
    // The strong channel is about three times the weak one at any shade, so 120 gives 120 against
    // 40. identify() asks for a ratio of 1.5, which leaves room for what encoding does to the
    // colours.
    return role == SyntheticScene::Role::wider ? pixel(uint8_t(shade / 3), uint8_t(shade / 2), shade)
                                               : pixel(shade, uint8_t(shade / 2), uint8_t(shade / 3));
}

// Rows [top, top + rows) of a row of blocks `block` wide; `bgra` holds the
// picture from row `firstRow` on.
void paintBits(uint8_t* bgra, size_t bytesPerRow, int width, int firstRow, int top, int rows, int bits, int value,
               int block) {
    const uint32_t on = pixel(235, 235, 235);
    const uint32_t off = pixel(20, 20, 20);
    for (int y = top; y < top + rows; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bgra + size_t(y - firstRow) * bytesPerRow);
        for (int bit = 0; bit < bits; ++bit) {
            // The first block's width is left to the stripes, and bit 0 comes next, so the lowest
            // bit is leftmost: the value 5 shows as white, black, white, then black.
            const int x0 = (bit + 1) * block;
            const int x1 = std::min(width, x0 + block);
            if (x0 < x1)
                std::fill(row + x0, row + x1, ((value >> bit) & 1) ? on : off);
        }
    }
}

int readBits(const uint8_t* bgra, size_t bytesPerRow, int width, int height, int top, int block, int bits) {
    int value = 0;
    for (int bit = 0; bit < bits; ++bit) {
        // The centre of a block is read, as far as possible from edges that scaling or compression
        // smears. A centre outside the picture makes the whole value -1 rather than a number with
        // bits missing.
        const int x = (bit + 1) * block + block / 2;
        const int y = top + block / 2;
        if (x >= width || y >= height)
            return -1;
        const uint8_t* p = bgra + size_t(y) * bytesPerRow + size_t(x) * 4;
        // White blocks are painted at 235 and black ones at 20, so the middle threshold bears a
        // good deal of error either way.
        if ((p[0] + p[1] + p[2]) / 3 > 128)
            value |= 1 << bit;
    }
    return value;
}

}  // namespace

int SyntheticScene::blockSize(int width) {
    // Two extra widths leave a margin at both ends: at 1920 wide a block is 160 and the counter
    // spans columns 160 to 1760. Below 48 wide the minimum of 4 takes over and the last bits no
    // longer fit, so reading the frame number gives -1.
    return std::max(4, width / (kCounterBits + 2));
}

void SyntheticScene::paint(uint8_t* bgra, size_t bytesPerRow, int width, int height, Role role,
                           CaptureDeviceType camera, int frame) {
    paintRows(bgra, bytesPerRow, width, height, 0, height, role, camera, frame);
}

void SyntheticScene::paintRows(uint8_t* bgra, size_t bytesPerRow, int width, int height, int top, int rows,
                               Role role, CaptureDeviceType camera, int frame) {
    // Callers may ask past the bottom: 16 rows from row 1072 of 1080 become 8, and a band wholly
    // below the picture paints nothing.
    rows = std::min(rows, height - top);
    if (rows <= 0)
        return;
    if (role == Role::wider) {
        // Vertical stripes: one row, copied down.
        auto* first = reinterpret_cast<uint32_t*>(bgra);
        for (int x = 0; x < width; ++x)
            first[x] = stripe(role, x + 2 * frame + kDisparityPixels);
        for (int i = 1; i < rows; ++i)
            std::memcpy(bgra + size_t(i) * bytesPerRow, bgra, size_t(width) * 4);
    } else {
        for (int i = 0; i < rows; ++i) {
            auto* row = reinterpret_cast<uint32_t*>(bgra + size_t(i) * bytesPerRow);
            // The phase counts from the picture's top, not the band's, so the stripes run on
            // without a seam from one band to the next.
            std::fill(row, row + width, stripe(role, top + i + 2 * frame));
        }
    }
    // The blocks, where they cross these rows: `bgra` starts at row `top`.
    const int block = blockSize(width);
    const int end = top + rows;
    // Clips a block row to the rows being painted. With blocks of 160, rows 128 to 192 get the
    // counter's rows 128 to 160 and the camera's rows 160 to 192.
    const auto bits = [&](int blockTop, int count, int value) {
        const int from = std::max(top, blockTop);
        const int to = std::min(end, blockTop + block);
        if (from < to)
            paintBits(bgra, bytesPerRow, width, top, from, to - from, count, value, block);
    };
    // Only the low ten bits are drawn, so the number wraps: frame 1024 reads back as 0.
    bits(0, kCounterBits, frame);
    // One is added so that an all-black row, which reads as 0, is never taken for a camera.
    bits(block, kCameraBits, int(camera) + 1);
}

PixelBufferRef SyntheticScene::paint(int width, int height, Role role, CaptureDeviceType camera, int frame) {
    PixelBufferRef image = PixelBuffer::create(PixelFormat::BGRA32, width, height);
    paint(image->data(), image->bytesPerRow(), width, height, role, camera, frame);
    return image;
}

PixelBufferRef SyntheticScene::paint(PixelFormat format, int width, int height, Role role, CaptureDeviceType camera,
                                     int frame) {
    PixelBufferRef bgra = paint(width, height, role, camera, frame);
    return format == PixelFormat::BGRA32 ? bgra : convert(*bgra, format);
}

PixelBufferRef SyntheticScene::convert(const PixelBuffer& bgra, PixelFormat format) {
    PixelBufferRef image = PixelBuffer::create(format, bgra.width(), bgra.height());
    convert(bgra, *image);
    return image;
}

void SyntheticScene::convert(const PixelBuffer& bgra, PixelBuffer& image) {
    convertRows(bgra.data(), bgra.bytesPerRow(), image, 0, bgra.height());
}

void SyntheticScene::convertRows(const uint8_t* bgra, size_t bytesPerRow, PixelBuffer& image, int top, int rows) {
    // A plain BT.709 video-range conversion, in integers (fixed point, 8 bits).
    const int width = image.width();
    // A last band that reaches past the picture is cut here, so the rows beyond it in the source
    // are not read.
    const int height = std::min(image.height(), top + rows);
    const bool tenBit = image.format() == PixelFormat::YUV420BiPlanar10;
    for (int y = top; y < height; ++y) {
        const uint8_t* source = bgra + size_t(y - top) * bytesPerRow;
        uint8_t* luma8 = image.row(0, y);
        auto* luma16 = reinterpret_cast<uint16_t*>(luma8);
        for (int x = 0; x < width; ++x) {
            const int b = source[x * 4], g = source[x * 4 + 1], r = source[x * 4 + 2];
            // The weights add up to 220, so black gives 16 and full white gives 4096 + 220 * 255 =
            // 60196, which is 235 after the shift by eight.
            const int luma = 16 * 256 + (47 * r + 157 * g + 16 * b);  // x256
            // Ten-bit samples sit in the upper bits of a 16-bit word, so the low six are cleared:
            // white's 60196 holds the ten-bit value 940, black's 4096 holds 64.
            if (tenBit)
                luma16[x] = uint16_t((luma >> 6) << 6);
            else
                luma8[x] = uint8_t(luma >> 8);
        }
        // Two rows share one chroma row, written from the even one. A band that began at an odd
        // row would leave the chroma of that pair unwritten.
        if (y % 2 != 0)
            continue;
        uint8_t* chroma8 = image.row(1, y / 2);
        auto* chroma16 = reinterpret_cast<uint16_t*>(chroma8);
        // Cb and Cr alternate, so x serves both as the pixel's column and as the index of its Cb:
        // pixels 6 and 7 share entries 6 and 7. The colour is the left pixel's, not an average.
        for (int x = 0; x + 1 < width; x += 2) {
            const int b = source[x * 4], g = source[x * 4 + 1], r = source[x * 4 + 2];
            // Each set of weights adds up to zero, so greys land on 128. The extremes, 4208 and
            // 61328 before the shift, fit in 16 bits, so the ten-bit branch needs no clamp.
            const int cb = 128 * 256 + (-26 * r - 86 * g + 112 * b);
            const int cr = 128 * 256 + (112 * r - 102 * g - 10 * b);
            if (tenBit) {
                chroma16[x] = uint16_t((cb >> 6) << 6);
                chroma16[x + 1] = uint16_t((cr >> 6) << 6);
            } else {
                chroma8[x] = uint8_t(std::clamp(cb >> 8, 0, 255));
                chroma8[x + 1] = uint8_t(std::clamp(cr >> 8, 0, 255));
            }
        }
    }
    if (tenBit) {
        image.attachments().colorPrimaries = ColorPrimaries::BT2020;
        image.attachments().transferFunction = TransferFunction::HLG;
        image.attachments().yCbCrMatrix = YCbCrMatrix::BT2020;
    } else {
        image.attachments().colorPrimaries = ColorPrimaries::BT709;
        image.attachments().transferFunction = TransferFunction::BT709;
        image.attachments().yCbCrMatrix = YCbCrMatrix::BT709;
    }
}

SyntheticScene::Identity SyntheticScene::identify(const uint8_t* bgra, int width, int height, size_t bytesPerRow) {
    Identity identity;
    const int block = blockSize(width);
    identity.frame = readBits(bgra, bytesPerRow, width, height, 0, block, kCounterBits);
    const int camera = readBits(bgra, bytesPerRow, width, height, block, block, kCameraBits);
    // Undoes the one added in painting. A 0, a -1 from an unreadable row, or a number past the
    // last device leaves the camera unset.
    if (camera >= 1 && camera <= int(CaptureDeviceType::builtInDualWideCamera) + 1)
        identity.camera = CaptureDeviceType(camera - 1);
    double red = 0;
    double blue = 0;
    // Starts a block's height below the two block rows, since their black and white would weaken
    // the tint. Every fourth pixel each way is enough for a sum.
    for (int y = block * 3; y < height; y += 4) {
        for (int x = 0; x < width; x += 4) {
            const uint8_t* p = bgra + size_t(y) * bytesPerRow + size_t(x) * 4;
            blue += p[0];
            red += p[2];
        }
    }
    // Neither colour wins clearly in a grey picture, nor in one less than three blocks high, where
    // both sums stay 0; the eye is then Unset.
    identity.eye = red > blue * 1.5 ? StereoView::Left : blue > red * 1.5 ? StereoView::Right : StereoView::Unset;
    return identity;
}

SyntheticScene::Identity SyntheticScene::identify(const PixelBuffer& buffer) {
    if (buffer.format() == PixelFormat::BGRA32)
        return identify(buffer.data(), buffer.width(), buffer.height(), buffer.bytesPerRow());
    // Back to BGRA from the camera formats, roughly (enough to tell the blocks and the tint).
    const bool tenBit = buffer.format() == PixelFormat::YUV420BiPlanar10;
    std::vector<uint8_t> bgra(size_t(buffer.width()) * buffer.height() * 4);
    for (int y = 0; y < buffer.height(); ++y) {
        for (int x = 0; x < buffer.width(); ++x) {
            int luma, cb, cr;
            if (tenBit) {
                // The upper byte of a ten-bit sample is on the same scale as an eight-bit one, so
                // the arithmetic below serves both formats.
                luma = reinterpret_cast<const uint16_t*>(buffer.row(0, y))[x] >> 8;
                const auto* chroma = reinterpret_cast<const uint16_t*>(buffer.row(1, y / 2));
                // Rounding the column down to even finds the pair's Cb, and Cr follows it: column
                // 5 reads entries 4 and 5.
                cb = chroma[x / 2 * 2] >> 8;
                cr = chroma[x / 2 * 2 + 1] >> 8;
            } else {
                luma = buffer.row(0, y)[x];
                cb = buffer.row(1, y / 2)[x / 2 * 2];
                cr = buffer.row(1, y / 2)[x / 2 * 2 + 1];
            }
            // Stretches the video range back to the full one: 16 becomes 0 and 235 becomes 255.
            // Decoded samples may lie outside it, hence the clamps below.
            const double l = (luma - 16) * 255.0 / 219;
            const double u = (cb - 128) * 255.0 / 224;
            const double v = (cr - 128) * 255.0 / 224;
            uint8_t* p = &bgra[(size_t(y) * buffer.width() + x) * 4];
            p[0] = uint8_t(std::clamp(l + 1.8556 * u, 0.0, 255.0));
            p[1] = uint8_t(std::clamp(l - 0.1873 * u - 0.4681 * v, 0.0, 255.0));
            p[2] = uint8_t(std::clamp(l + 1.5748 * v, 0.0, 255.0));
            p[3] = 255;
        }
    }
    return identify(bgra.data(), buffer.width(), buffer.height(), size_t(buffer.width()) * 4);
}

}  // namespace lumo
