/*
 * Paints a numbered, colour-coded picture for each eye, wraps it in timed sample buffers, and
 * reads number and eye back from decoded pixels. nextPair() paints both eyes from one frame count,
 * converts them when the format is not BGRA, then advances the count; expectedBgra() paints the
 * same picture without touching the count. paint() and identify() must agree on block size, bit
 * order and colours, so a change to one needs its match in the other.
 */
#include "support/SyntheticStereoCamera.h"

#include <cmath>
#include <memory>

namespace lumo::test {

namespace {

constexpr int64_t kNanoseconds = 1000000000;

// Splits the width into twelve columns, ten counter bits with a spare one on either side: 640
// pixels give blocks of 53. With the minimum of 4, pictures narrower than 44 pixels cut the row
// short.
int blockSize(int width) {
    return std::max(4, width / (SyntheticStereoCamera::kCounterBits + 2));
}

}  // namespace

SyntheticStereoCamera::SyntheticStereoCamera(int width, int height, int framesPerSecond, PixelFormat format)
    : m_width(width), m_height(height), m_framesPerSecond(framesPerSecond), m_format(format) {}

void SyntheticStereoCamera::paint(StereoView eye, int frame, uint8_t* bgra, size_t bytesPerRow) const {
    const int block = blockSize(m_width);
    for (int y = 0; y < m_height; ++y) {
        uint8_t* p = bgra + size_t(y) * bytesPerRow;
        for (int x = 0; x < m_width; ++x, p += 4) {
            // Wide soft stripes: vertical for the left eye, horizontal for the right.
            const int phase = eye == StereoView::Left ? x + 2 * frame : y + 2 * frame;
            const double wave = 0.5 + 0.5 * std::sin(phase * 2 * M_PI / 48.0);
            // Runs from 70 to 170; the eye's weaker colour gets a third of it, the ratio
            // identify() relies on.
            const uint8_t shade = uint8_t(70 + 100 * wave);
            uint8_t b = eye == StereoView::Left ? uint8_t(shade / 3) : shade;
            uint8_t r = eye == StereoView::Left ? shade : uint8_t(shade / 3);
            uint8_t g = uint8_t(shade / 2);
            if (y < block) {
                // Column 0 gives -1 and stays striped. The lowest bit comes first, so frame 5
                // starts white, black, white; with ten bits, frame 1024 reads as 0 again.
                const int bit = x / block - 1;
                if (bit >= 0 && bit < kCounterBits) {
                    const bool on = (frame >> bit) & 1;
                    r = g = b = on ? 235 : 20;
                }
            }
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 255;
        }
    }
}

std::vector<uint8_t> SyntheticStereoCamera::expectedBgra(StereoView eye, int frame) const {
    std::vector<uint8_t> bgra(size_t(m_width) * m_height * 4);
    paint(eye, frame, bgra.data(), size_t(m_width) * 4);
    return bgra;
}

std::pair<SampleBufferRef, SampleBufferRef> SyntheticStereoCamera::nextPair() {
    SampleTiming timing;
    const int64_t start = int64_t(std::llround(clockStartSeconds * kNanoseconds));
    // Worked out from the frame number so that rounding does not add up: at 30 frames a second,
    // frame 3 comes 100000000 ns after the start, while three durations make 99999999.
    timing.presentationTimeStamp =
        MediaTime::make(start + int64_t(m_frame) * kNanoseconds / m_framesPerSecond, int32_t(kNanoseconds));
    timing.duration = MediaTime::make(kNanoseconds / m_framesPerSecond, int32_t(kNanoseconds));
    SampleBufferRef views[2];
    const StereoView eyes[2] = {StereoView::Left, StereoView::Right};
    for (int i = 0; i < 2; ++i) {
        PixelBufferRef bgra = PixelBuffer::create(PixelFormat::BGRA32, m_width, m_height);
        paint(eyes[i], m_frame, bgra->data(), bgra->bytesPerRow());
        PixelBufferRef image = bgra;
        if (m_format != PixelFormat::BGRA32) {
            // Camera-style YCbCr: a plain BT.709 video-range conversion.
            image = PixelBuffer::create(m_format, m_width, m_height);
            const bool tenBit = m_format == PixelFormat::YUV420BiPlanar10;
            for (int y = 0; y < m_height; ++y) {
                for (int x = 0; x < m_width; ++x) {
                    const uint8_t* p = bgra->row(0, y) + size_t(x) * 4;
                    const double r = p[2], g = p[1], b = p[0];
                    const double luma = 16 + (0.2126 * r + 0.7152 * g + 0.0722 * b) * 219 / 255;
                    // Ten-bit samples sit in the upper bits of 16: a white block's 235 gives luma
                    // 217.8, then 871, stored as 55744.
                    if (tenBit)
                        reinterpret_cast<uint16_t*>(image->row(0, y))[x] = uint16_t(int(luma * 4) << 6);
                    else
                        image->row(0, y)[x] = uint8_t(luma);
                    // One Cb, Cr pair serves 2×2 pixels, taken from the top left one; x is even
                    // here, so it is also the pair's offset in the chroma row.
                    if (x % 2 == 0 && y % 2 == 0) {
                        const double cb = 128 + (-0.1146 * r - 0.3854 * g + 0.5 * b) * 224 / 255;
                        const double cr = 128 + (0.5 * r - 0.4542 * g - 0.0458 * b) * 224 / 255;
                        if (tenBit) {
                            auto* chroma = reinterpret_cast<uint16_t*>(image->row(1, y / 2));
                            chroma[x] = uint16_t(int(cb * 4) << 6);
                            chroma[x + 1] = uint16_t(int(cr * 4) << 6);
                        } else {
                            image->row(1, y / 2)[x] = uint8_t(cb);
                            image->row(1, y / 2)[x + 1] = uint8_t(cr);
                        }
                    }
                }
            }
            if (tenBit) {
                image->attachments().colorPrimaries = ColorPrimaries::BT2020;
                image->attachments().transferFunction = TransferFunction::HLG;
                image->attachments().yCbCrMatrix = YCbCrMatrix::BT2020;
            } else {
                image->attachments().yCbCrMatrix = YCbCrMatrix::BT709;
            }
        }
        views[i] = SampleBuffer::makeWithImage(image, timing);
    }
    ++m_frame;
    return {views[0], views[1]};
}

SyntheticStereoCamera::Identity SyntheticStereoCamera::identify(const uint8_t* bgra, int width, int height,
                                                                 size_t bytesPerRow) {
    Identity identity;
    const int block = blockSize(width);
    int frame = 0;
    for (int bit = 0; bit < kCounterBits; ++bit) {
        const int x = (bit + 1) * block + block / 2;
        const int y = block / 2;
        // A picture too small to hold a bit gives no identity at all: frame stays -1.
        if (x >= width || y >= height)
            return identity;
        const uint8_t* p = bgra + size_t(y) * bytesPerRow + size_t(x) * 4;
        // Blocks are painted 20 or 235, so a threshold halfway tolerates coding loss.
        if ((p[0] + p[1] + p[2]) / 3 > 128)
            frame |= 1 << bit;
    }
    identity.frame = frame;
    double red = 0;
    double blue = 0;
    // Starts one block below the counter row, whose grey blocks say nothing about the eye.
    for (int y = block * 2; y < height; y += 4) {
        for (int x = 0; x < width; x += 4) {
            const uint8_t* p = bgra + size_t(y) * bytesPerRow + size_t(x) * 4;
            blue += p[0];
            red += p[2];
        }
    }
    // The painted ratio is about 3 to 1, so 1.5 leaves room for coding loss. With no rows to sum,
    // both are 0 and the eye stays Unset.
    identity.eye = red > blue * 1.5 ? StereoView::Left : blue > red * 1.5 ? StereoView::Right : StereoView::Unset;
    return identity;
}

}  // namespace lumo::test
