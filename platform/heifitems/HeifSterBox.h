#pragma once

#include "heif/HeifBox.h"

#include <cstdint>

namespace lumo {

// 'ster': the stereo-pair entity group. Exactly two entities: the first is
// the left-eye view, the second the right-eye view.
class HeifSterBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("ster");

    HeifSterBox() : HeifFullBox(kType) {}
    HeifSterBox(uint32_t groupId, uint32_t leftItemId, uint32_t rightItemId)
        : HeifFullBox(kType), m_groupId(groupId), m_leftItemId(leftItemId), m_rightItemId(rightItemId) {}

    // Refuses a group of other than two entities.
    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    uint32_t groupId() const { return m_groupId; }
    uint32_t leftItemId() const { return m_leftItemId; }
    uint32_t rightItemId() const { return m_rightItemId; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    uint32_t m_groupId = 0;
    uint32_t m_leftItemId = 0;
    uint32_t m_rightItemId = 0;
};

}  // namespace lumo
