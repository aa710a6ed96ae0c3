#pragma once

#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace lumo::test {

// A pretend pair of cameras for tests and benchmarks. Each eye has its own
// colour and stripe direction, and every frame carries its number as a row
// of black and white blocks, so that swapped eyes, lost frames and
// reordering show in the decoded output.
class SyntheticStereoCamera {
public:
    static constexpr int kCounterBits = 10;

    SyntheticStereoCamera(int width, int height, int framesPerSecond, PixelFormat format = PixelFormat::BGRA32);

    // The next pair, stamped on a nanosecond camera clock that starts at
    // `clockStartSeconds` (a camera clock rarely starts at zero).
    std::pair<SampleBufferRef, SampleBufferRef> nextPair();
    int framesTaken() const { return m_frame; }

    // The picture an eye shows in frame `frame` (BGRA, tightly packed rows).
    std::vector<uint8_t> expectedBgra(StereoView eye, int frame) const;

    // Reads eye and frame number back from a decoded BGRA picture.
    struct Identity {
        StereoView eye = StereoView::Unset;
        int frame = -1;
    };
    static Identity identify(const uint8_t* bgra, int width, int height, size_t bytesPerRow);

    double clockStartSeconds = 1000.0;

private:
    void paint(StereoView eye, int frame, uint8_t* bgra, size_t bytesPerRow) const;

    int m_width;
    int m_height;
    int m_framesPerSecond;
    PixelFormat m_format;
    int m_frame = 0;
};

}  // namespace lumo::test
