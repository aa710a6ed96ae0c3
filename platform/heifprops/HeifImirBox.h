#pragma once

#include "heif/HeifBox.h"

#include <cstdint>

namespace lumo {

// 'imir': mirrors an image item. Its one-bit field is read as the current
// HEIF edition and libheif read it: 0 exchanges top and bottom, 1 exchanges
// left and right.
class HeifImirBox : public HeifBox {
public:
    static constexpr uint32_t kType = fourcc("imir");

    enum class Direction {
        Unset = 0,
        TopBottom,  // field value 0
        LeftRight,  // field value 1
    };

    HeifImirBox() : HeifBox(kType) {}
    explicit HeifImirBox(Direction direction) : HeifBox(kType), m_direction(direction) {}

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    Direction direction() const { return m_direction; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    Direction m_direction = Direction::TopBottom;
};

}  // namespace lumo
