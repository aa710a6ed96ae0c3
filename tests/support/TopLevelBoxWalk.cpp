/*
 * Steps from one box header to the next by the stored sizes, 32-bit or 64-bit, and gives up on the
 * first that does not fit.
 */
#include "support/TopLevelBoxWalk.h"

namespace lumo::test {

namespace {

uint64_t bigEndian(const std::vector<uint8_t>& bytes, size_t at, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[at + size_t(i)];
    return value;
}

}  // namespace

std::optional<std::vector<TopLevelBox>> walkTopLevelBoxes(const std::vector<uint8_t>& bytes) {
    std::vector<TopLevelBox> boxes;
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 8)
            return std::nullopt;
        uint64_t size = bigEndian(bytes, at, 4);
        size_t header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16)
                return std::nullopt;
            size = bigEndian(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        // Compared with what is left, as adding a huge 64-bit size to the offset could overflow. A
        // size below its header is refused, so each step moves on by at least 8 bytes.
        if (size < header || size > bytes.size() - at)
            return std::nullopt;
        boxes.push_back({std::string(bytes.begin() + ptrdiff_t(at + 4), bytes.begin() + ptrdiff_t(at + 8)), at,
                         size_t(size)});
        at += size_t(size);
    }
    return boxes;
}

}  // namespace lumo::test
