/*
 * Turns a stereo mode into the 13 bytes of an 'st3d' box and back. parse takes the bytes behind
 * the box header and checks length, version and mode before it builds a box, so a parsed box holds
 * one of the named modes. write puts the header in front, so its output without the first 8 bytes
 * is what parse accepts.
 */
#include "boxes/St3dBox.h"

namespace lumo {

namespace {

const char* modeName(St3dBox::StereoMode mode) {
    switch (mode) {
    case St3dBox::StereoMode::Monoscopic: return "monoscopic";
    case St3dBox::StereoMode::TopBottom: return "top-bottom";
    case St3dBox::StereoMode::LeftRight: return "left-right";
    case St3dBox::StereoMode::Custom: return "custom";
    case St3dBox::StereoMode::RightLeft: return "right-left";
    }
    return "unknown";
}

}  // namespace

Result<St3dBox> St3dBox::parse(std::span<const uint8_t> payload) {
    if (payload.size() < 5)
        return Error::make(ErrorKind::InvalidInput,
                           "st3d box of " + std::to_string(payload.size()) + " payload bytes is too short");
    if (payload[0] != 0)
        return Error::make(ErrorKind::Unsupported, "st3d box version " + std::to_string(payload[0]) + " is unknown");
    // The mode values run from 0 to 4 without a gap, so one upper bound is enough for the cast
    // below: 4 passes as RightLeft, 5 is refused. The flags in bytes 1 to 3 are not looked at.
    if (payload[4] > uint8_t(StereoMode::RightLeft))
        return Error::make(ErrorKind::InvalidInput, "st3d stereo mode " + std::to_string(payload[4]) + " is unknown");
    return St3dBox(StereoMode(payload[4]));
}

void St3dBox::write(std::vector<uint8_t>& out) const {
    const uint32_t boxSize = uint32_t(size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(boxSize >> shift));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(kType >> shift));
    out.insert(out.end(), {0, 0, 0, 0});  // version 0, flags 0
    out.push_back(uint8_t(m_stereoMode));
}

std::string St3dBox::dump(int indent) const {
    return std::string(size_t(indent) * 2, ' ') + "st3d size=" + std::to_string(size()) +
           " stereo_mode=" + std::to_string(int(m_stereoMode)) + " (" + modeName(m_stereoMode) + ")\n";
}

}  // namespace lumo
