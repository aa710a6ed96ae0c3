#include "codec/EncoderMemoryBudget.h"

#include "dispatch/ProcessorCount.h"
#include "media/AllocatorPolicy.h"

#include <string>

namespace lumo {

namespace {

// x265's worker pool has a thread per processor; its frame encoders, its
// look-ahead and the session's output thread come on top.
constexpr int kThreadsBesidesThePool = 6;

Error notEnoughFor(int width, int height, int views, size_t bytes) {
    return Error::make(ErrorKind::NoSpace, "not enough memory for the " + std::to_string(width) + "x" +
                                               std::to_string(height) + (views > 1 ? " stereo" : "") +
                                               " encoder (it needs about " + std::to_string(bytes >> 20) + " MB)");
}

}  // namespace

size_t EncoderMemoryBudget::frameBytesFor(int width, int height, int views, bool fastestPreset) {
    const size_t pixels = size_t(width > 0 ? width : 0) * size_t(height > 0 ? height : 0) * size_t(views > 0 ? views : 1);
    return pixels * (fastestPreset ? kBytesPerPixelFastest : kBytesPerPixel);
}

size_t EncoderMemoryBudget::bytesFor(int width, int height, int views, bool fastestPreset) {
    const size_t threads = size_t(availableProcessorCount() + kThreadsBesidesThePool);
    return frameBytesFor(width, height, views, fastestPreset) + threads * kBytesPerThread;
}

Status EncoderMemoryBudget::check(int width, int height, int views, bool fastestPreset) {
    // The frames take memory; the threads' stacks and heaps mostly take
    // address space, which a machine with many processors and little memory
    // still has.
    const size_t bytes = bytesFor(width, height, views, fastestPreset);
    if (AllocatorPolicy::hasAddressSpaceFor(bytes) &&
        AllocatorPolicy::hasRoomFor(frameBytesFor(width, height, views, fastestPreset)))
        return {};
    return notEnoughFor(width, height, views, bytes);
}

Status EncoderMemoryBudget::checkFrame(int64_t frameIndex, int width, int height, int views, bool fastestPreset) {
    if (frameIndex >= kGrowingFrames)
        return {};
    const size_t bytes = frameBytesFor(width, height, views, fastestPreset);
    if (AllocatorPolicy::hasRoomFor(bytes))
        return {};
    return notEnoughFor(width, height, views, bytes);
}

}  // namespace lumo
