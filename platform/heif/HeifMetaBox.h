#pragma once

#include "heif/HeifBox.h"
#include "heifitems/HeifGrplBox.h"
#include "heif/HeifHdlrBox.h"
#include "heifitems/HeifIinfBox.h"
#include "heifitems/HeifIlocBox.h"
#include "heifprops/HeifIprpBox.h"
#include "heifitems/HeifIrefBox.h"
#include "heifitems/HeifPitmBox.h"

namespace lumo {

// 'meta': the item structure of an image file: handler, primary item,
// item locations, item information, references, properties and groups.
class HeifMetaBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("meta");

    HeifMetaBox() : HeifFullBox(kType) {}

    // Refuses a meta box without a handler.
    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    HeifHdlrBox* hdlr() const { return m_hdlr; }
    HeifPitmBox* pitm() const { return m_pitm; }
    HeifIlocBox* iloc() const { return m_iloc; }
    HeifIinfBox* iinf() const { return m_iinf; }
    HeifIrefBox* iref() const { return m_iref; }
    HeifIprpBox* iprp() const { return m_iprp; }
    HeifGrplBox* grpl() const { return m_grpl; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void onChildAdded(HeifBox& child) override;

private:
    HeifHdlrBox* m_hdlr = nullptr;
    HeifPitmBox* m_pitm = nullptr;
    HeifIlocBox* m_iloc = nullptr;
    HeifIinfBox* m_iinf = nullptr;
    HeifIrefBox* m_iref = nullptr;
    HeifIprpBox* m_iprp = nullptr;
    HeifGrplBox* m_grpl = nullptr;
};

}  // namespace lumo
