/*
 * Leaves reading and writing to the child boxes, noting each stereo pair as it is added so that
 * pairs can be listed directly.
 */
#include "heifitems/HeifGrplBox.h"

namespace lumo {

void HeifGrplBox::parse(HeifByteReader& reader, const HeifParseLimits& limits) {
    parseChildren(reader, limits);
}

void HeifGrplBox::writePayload(HeifByteWriter& writer) const {
    writeChildren(writer);
}

void HeifGrplBox::onChildAdded(HeifBox& child) {
    if (auto* ster = dynamic_cast<HeifSterBox*>(&child))
        m_stereoPairs.push_back(ster);
}

}  // namespace lumo
