/*
 * Reads and writes the meta box as version and flags followed by child boxes, and keeps a typed
 * shortcut to the first child of each kind it knows.
 */
#include "heif/HeifMetaBox.h"

namespace lumo {

void HeifMetaBox::parse(HeifByteReader& reader, const HeifParseLimits& limits) {
    parseVersionAndFlags(reader);
    parseChildren(reader, limits);
    // onChildAdded sets m_hdlr, so its absence can be judged only after the children are parsed.
    if (reader.ok() && !m_hdlr)
        reader.fail("meta without hdlr");
}

void HeifMetaBox::writePayload(HeifByteWriter& writer) const {
    writeVersionAndFlags(writer);
    writeChildren(writer);
}

// Matches by class, not by type code, so a child held as a HeifRawBox fills no slot and the getter
// stays null.
void HeifMetaBox::onChildAdded(HeifBox& child) {
    // The first box of each kind counts; a repeated one stays a plain child.
    if (auto* hdlr = dynamic_cast<HeifHdlrBox*>(&child); hdlr && !m_hdlr)
        m_hdlr = hdlr;
    else if (auto* pitm = dynamic_cast<HeifPitmBox*>(&child); pitm && !m_pitm)
        m_pitm = pitm;
    else if (auto* iloc = dynamic_cast<HeifIlocBox*>(&child); iloc && !m_iloc)
        m_iloc = iloc;
    else if (auto* iinf = dynamic_cast<HeifIinfBox*>(&child); iinf && !m_iinf)
        m_iinf = iinf;
    else if (auto* iref = dynamic_cast<HeifIrefBox*>(&child); iref && !m_iref)
        m_iref = iref;
    else if (auto* iprp = dynamic_cast<HeifIprpBox*>(&child); iprp && !m_iprp)
        m_iprp = iprp;
    else if (auto* grpl = dynamic_cast<HeifGrplBox*>(&child); grpl && !m_grpl)
        m_grpl = grpl;
}

}  // namespace lumo
