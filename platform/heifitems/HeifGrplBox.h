#pragma once

#include "heif/HeifBox.h"
#include "heifitems/HeifSterBox.h"

#include <vector>

namespace lumo {

// 'grpl': the entity groups of the file; stereo pairs are 'ster' children,
// other group types stay raw.
class HeifGrplBox : public HeifBox {
public:
    static constexpr uint32_t kType = fourcc("grpl");

    HeifGrplBox() : HeifBox(kType) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    const std::vector<HeifSterBox*>& stereoPairs() const { return m_stereoPairs; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void onChildAdded(HeifBox& child) override;

private:
    std::vector<HeifSterBox*> m_stereoPairs;
};

}  // namespace lumo
