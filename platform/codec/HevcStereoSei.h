#pragma once

#include <cstdint>
#include <vector>

namespace lumo {

// Rewrites which view ids an HEVC stream names as the left and the right
// eye: the left_view_id / right_view_id of the first reference display in a
// three-dimensional reference displays info SEI (payload 176), which is
// where decoders learn each view's eye.
class HevcStereoSei {
public:
    // Rewrites every such SEI message in an Annex-B byte stream (one or more
    // NAL units). Returns how many messages were rewritten; a message whose
    // new ids would change its length is left as it is and not counted.
    static int setLeftAndRightViewIds(std::vector<uint8_t>& annexB, uint32_t leftViewId, uint32_t rightViewId);
};

}  // namespace lumo
