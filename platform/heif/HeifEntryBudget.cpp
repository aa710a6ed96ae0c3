/*
 * Checks a declared entry count before a parser creates the entries, going from the bounds of one
 * list to those of the box and then the file, and fails the reader at the first bound broken.
 */
#include "heif/HeifEntryBudget.h"

namespace lumo {

bool HeifEntryBudget::claim(HeifByteReader& source, uint64_t count, size_t bytesEach, const std::string& what) {
    if (!source.ok())
        return false;
    if (count > m_limits.maxEntries) {
        source.fail(std::to_string(count) + " " + what);
        return false;
    }
    // Dividing avoids the overflow that count * bytesEach could cause: 20 bytes left hold 20 / 8 =
    // 2 entries of 8 bytes, so a count of 3 is refused.
    if (bytesEach > 0 && count > source.remaining() / bytesEach) {
        source.fail(std::to_string(count) + " " + what + " of " + std::to_string(bytesEach) + " bytes in " +
                      std::to_string(source.remaining()) + " bytes");
        return false;
    }
    m_claimed += count;
    if (m_claimed > m_boxBytes) {
        source.fail(std::to_string(m_claimed) + " entries in a box of " + std::to_string(m_boxBytes) + " bytes");
        return false;
    }
    m_limits.entriesCreated += count;
    if (m_limits.entriesCreated > m_limits.maxEntriesPerFile) {
        source.fail("more than " + std::to_string(m_limits.maxEntriesPerFile) + " entries in the file");
        return false;
    }
    return true;
}

}  // namespace lumo
