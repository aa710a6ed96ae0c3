#pragma once

#include "media/Error.h"

#include <cstddef>
#include <cstdint>

namespace lumo {

// What an x265 encoder takes from the process while it runs, so that one is
// opened only when the process can give it that much.
//
// x265 does not check every allocation it makes while it encodes: under an
// address-space limit one that fails can crash the process (a null table in
// its rate control), or it aborts the encode ("malloc ... failed, aborting
// encode") and its later frames fail. Running short has to be found before
// the encoder opens.
//
// The figures are the peaks measured with x265 at 1080p and 4K, one view and
// two, with the frames a session lets wait. Each of the encoder's threads
// also takes a stack and, from glibc, a heap of its own (64 MB of address
// space), which dominate for small frames.
//
// Most of the frame memory x265 takes only as its first frames come (its
// picture buffers fill up), while the rest of the application goes on
// allocating: until then, each frame goes in only when the process could
// still give the encoder its frame memory (checkFrame).
class EncoderMemoryBudget {
public:
    // Per pixel of each view.
    static constexpr size_t kBytesPerPixelFastest = 128;  // the "ultrafast" preset
    static constexpr size_t kBytesPerPixel = 176;         // the slower presets
    static constexpr size_t kBytesPerThread = size_t(72) << 20;
    // Frames after which x265's picture buffers are full (its look-ahead,
    // frame threads and references, with room to spare).
    static constexpr int kGrowingFrames = 64;

    static size_t bytesFor(int width, int height, int views, bool fastestPreset);
    // The part that grows with the first frames.
    static size_t frameBytesFor(int width, int height, int views, bool fastestPreset);
    // NoSpace, saying how much the encoder needs, when the process cannot
    // give it that much now.
    static Status check(int width, int height, int views, bool fastestPreset);
    // The same for the frame `frameIndex` (counted from 0) handed to an
    // encoder that is open: nothing to check once its buffers are full.
    static Status checkFrame(int64_t frameIndex, int width, int height, int views, bool fastestPreset);
};

}  // namespace lumo
