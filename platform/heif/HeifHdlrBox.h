/*
 * Holds the handler type and name that a meta box must carry, either parsed from a file or given
 * to the second constructor for writing.
 */
#pragma once

#include "heif/HeifBox.h"

#include <cstdint>
#include <string>

namespace lumo {

// 'hdlr': the handler of a meta box; 'pict' for images.
class HeifHdlrBox : public HeifFullBox {
public:
    static constexpr uint32_t kType = fourcc("hdlr");
    // HeifWriter gives its meta box this handler, with an empty name.
    static constexpr uint32_t kPictureHandler = fourcc("pict");

    // Leaves the handler type 0 and the name empty until parse fills them.
    HeifHdlrBox() : HeifFullBox(kType) {}
    HeifHdlrBox(uint32_t handlerType, std::string name)
        : HeifFullBox(kType), m_handlerType(handlerType), m_name(std::move(name)) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    uint32_t handlerType() const { return m_handlerType; }
    const std::string& name() const { return m_name; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    uint32_t m_handlerType = 0;
    std::string m_name;
};

}  // namespace lumo
