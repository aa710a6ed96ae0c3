#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumo {

// A box of a type we do not interpret (or an optional box that failed to
// parse): its payload is kept as bytes, so read -> write loses nothing.
class HeifRawBox : public HeifBox {
public:
    explicit HeifRawBox(uint32_t type) : HeifBox(type) {}
    HeifRawBox(uint32_t type, std::vector<uint8_t> payload) : HeifBox(type), m_payload(std::move(payload)) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    const std::vector<uint8_t>& payload() const { return m_payload; }
    const std::string& warning() const { return m_warning; }
    void setWarning(std::string warning) { m_warning = std::move(warning); }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    std::vector<uint8_t> m_payload;
    std::string m_warning;
};

}  // namespace lumo
