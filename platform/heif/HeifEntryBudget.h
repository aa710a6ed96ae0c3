#pragma once

#include "heif/HeifByteReader.h"
#include "heif/HeifParseLimits.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumo {

// What one box's counted lists may create. A count is allowed when the bytes
// left in the box can hold that many entries of their smallest size, when
// the box's entries together stay within its own bytes (so fields zero bytes
// wide cannot multiply entries for free), and when the file's budget in the
// limits is not spent. A refusal fails the reader.
//
// Make one at the start of a box's parse, before reading anything.
class HeifEntryBudget {
public:
    HeifEntryBudget(HeifByteReader& reader, const HeifParseLimits& limits)
        : m_reader(reader), m_limits(limits), m_boxBytes(reader.remaining()) {}

    // Claims `count` entries of at least `bytesEach` bytes; `what` names them
    // in the message. False when refused.
    bool claim(uint64_t count, size_t bytesEach, const std::string& what) {
        return claim(m_reader, count, bytesEach, what);
    }
    // The same for entries read from `source`, a part of the box's bytes
    // (a record of its own); the refusal fails `source`.
    bool claim(HeifByteReader& source, uint64_t count, size_t bytesEach, const std::string& what);

private:
    HeifByteReader& m_reader;
    const HeifParseLimits& m_limits;
    uint64_t m_boxBytes;
    uint64_t m_claimed = 0;
};

}  // namespace lumo
