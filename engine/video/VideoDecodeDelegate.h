#pragma once

#include <memory>

namespace lumo {

class VideoEncode;
class HSBSEncode;

// How the movie layout converter reaches the engine's two movie writers:
// the facade lends them out, and the converter asks each time it starts a
// conversion, keeping only what that conversion uses.
class VideoDecodeDelegate {
public:
    virtual ~VideoDecodeDelegate() = default;

    // The MV-HEVC writer.
    virtual std::shared_ptr<lumo::VideoEncode> VideoEncode() = 0;
    // The packed (side-by-side / over-under) writer.
    virtual std::shared_ptr<lumo::HSBSEncode> HSBSEncode() = 0;
};

}  // namespace lumo
