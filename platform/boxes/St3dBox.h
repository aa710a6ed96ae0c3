#pragma once

#include "media/Error.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumo {

// 'st3d': the stereoscopic 3D video box of a visual sample entry, saying how
// one coded frame holds both eyes. A full box (version 0, flags 0) with one
// byte, the stereo mode.
class St3dBox {
public:
    static constexpr uint32_t kType = 0x73743364;  // 'st3d'

    enum class StereoMode : uint8_t {
        Monoscopic = 0,
        TopBottom = 1,   // left eye above the right
        LeftRight = 2,   // left eye on the left
        Custom = 3,
        RightLeft = 4,   // right eye on the left
    };

    St3dBox() = default;
    explicit St3dBox(StereoMode mode) : m_stereoMode(mode) {}

    // Reads the payload (the bytes after the box header); refuses a version
    // other than 0, a short payload and modes beyond RightLeft.
    static Result<St3dBox> parse(std::span<const uint8_t> payload);
    // Appends the whole box, header included.
    void write(std::vector<uint8_t>& out) const;
    uint64_t size() const { return 8 + 4 + 1; }
    std::string dump(int indent = 0) const;

    StereoMode stereoMode() const { return m_stereoMode; }

private:
    StereoMode m_stereoMode = StereoMode::Monoscopic;
};

}  // namespace lumo
