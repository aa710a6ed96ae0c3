#pragma once

#include "heif/HeifBox.h"
#include "heifprops/HeifIpcoBox.h"
#include "heifprops/HeifIpmaBox.h"

#include <vector>

namespace lumo {

// 'iprp': the property container ('ipco') and its associations ('ipma').
class HeifIprpBox : public HeifBox {
public:
    static constexpr uint32_t kType = fourcc("iprp");

    HeifIprpBox() : HeifBox(kType) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    HeifIpcoBox* ipco() const { return m_ipco; }
    const std::vector<HeifIpmaBox*>& ipmas() const { return m_ipmas; }
    // The properties associated with an item, in association order.
    std::vector<const HeifBox*> properties(uint32_t itemId) const;

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void onChildAdded(HeifBox& child) override;

private:
    HeifIpcoBox* m_ipco = nullptr;
    std::vector<HeifIpmaBox*> m_ipmas;
};

}  // namespace lumo
