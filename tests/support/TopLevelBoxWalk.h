#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo::test {

struct TopLevelBox {
    std::string type;
    size_t offset = 0;
    size_t size = 0;
};

// The top-level boxes of a movie or HEIF file as any strict reader sees them,
// or nothing when they do not follow each other to the exact end of the
// bytes (a last box of size 0 runs to the end).
std::optional<std::vector<TopLevelBox>> walkTopLevelBoxes(const std::vector<uint8_t>& bytes);

}  // namespace lumo::test
