#pragma once

namespace lumo {

// What the media stack can really do with two-view (MV-HEVC) video, found
// out once by trying and remembered for the process.
class StereoCapability {
public:
    StereoCapability() = delete;

    // The HEVC decoder hands out both views of a tiny two-view stream built
    // into the engine.
    static bool isDecodeSupported();
    // The HEVC encoder takes two views and makes a frame of them.
    static bool isEncodeSupported();

    // The trials themselves, uncached.
    static bool decodesTwoViews();
    static bool encodesTwoViews();
};

}  // namespace lumo
