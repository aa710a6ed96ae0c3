/*
 * Holds properties as child boxes addressed by 1-based position, which stays stable because
 * addProperty only appends.
 */
#include "heifprops/HeifIpcoBox.h"

namespace lumo {

void HeifIpcoBox::parse(HeifByteReader& reader, const HeifParseLimits& limits) {
    parseChildren(reader, limits);
}

void HeifIpcoBox::writePayload(HeifByteWriter& writer) const {
    writeChildren(writer);
}

const HeifBox* HeifIpcoBox::property(uint16_t index) const {
    if (index == 0 || index > children().size())
        return nullptr;
    return children()[index - 1u].get();
}

uint16_t HeifIpcoBox::addProperty(std::unique_ptr<HeifBox> property) {
    // An identical property is reused and the argument discarded, so several items can share one
    // index. The argument must not be null.
    for (size_t i = 0; i < children().size(); ++i)
        if (children()[i]->sameBytes(*property))
            return uint16_t(i + 1);
    addChild(std::move(property));
    return uint16_t(children().size());
}

}  // namespace lumo
