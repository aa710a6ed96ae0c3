/*
 * Ties the property container to its association boxes: onChildAdded records typed pointers to the
 * children, and properties() follows them from item id to index to property box.
 */
#include "heifprops/HeifIprpBox.h"

namespace lumo {

void HeifIprpBox::parse(HeifByteReader& reader, const HeifParseLimits& limits) {
    parseChildren(reader, limits);
    if (reader.ok() && !m_ipco)
        reader.fail("iprp without ipco");
}

void HeifIprpBox::writePayload(HeifByteWriter& writer) const {
    writeChildren(writer);
}

void HeifIprpBox::onChildAdded(HeifBox& child) {
    // The first 'ipco' is kept; a later one matches neither branch and is not recorded.
    if (auto* ipco = dynamic_cast<HeifIpcoBox*>(&child); ipco && !m_ipco)
        m_ipco = ipco;
    else if (auto* ipma = dynamic_cast<HeifIpmaBox*>(&child))
        m_ipmas.push_back(ipma);
}

std::vector<const HeifBox*> HeifIprpBox::properties(uint32_t itemId) const {
    std::vector<const HeifBox*> found;
    if (!m_ipco)
        return found;
    for (const HeifIpmaBox* ipma : m_ipmas)
        if (const auto* entry = ipma->entry(itemId))
            for (const auto& association : entry->associations)
                if (const HeifBox* property = m_ipco->property(association.propertyIndex))
                    found.push_back(property);
    return found;
}

}  // namespace lumo
