#pragma once

#include "media/Error.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumo {

// A box of a finished QuickTime/MP4 movie held in memory for editing: the
// containers we descend into keep their children, every other box keeps its
// payload untouched. Sizes are computed when written, never stored.
struct MovieAtom {
    uint32_t type = 0;
    std::vector<uint8_t> payload;
    std::vector<MovieAtom> children;

    // What a parse descends into, and which lists may end with a few zero
    // bytes (some writers close a list with a 32-bit zero).
    struct ParseRules {
        std::vector<uint32_t> containers;
        bool zeroTailInAnyList = false;
        std::vector<uint32_t> zeroTailLists;  // when not in any list
        int maxDepth = 8;
    };

    uint64_t size() const;
    void write(std::vector<uint8_t>& out) const;
    MovieAtom* findChild(uint32_t childType);
    // The handler type of a 'trak' ('vide', 'soun'...), from mdia/hdlr.
    std::optional<uint32_t> handlerType();

    // The boxes of `body`, the payload of a box of type `parentType` (0 for
    // a file's top level); `what` names that parent in messages.
    static Result<std::vector<MovieAtom>> parseList(std::span<const uint8_t> body, const ParseRules& rules,
                                                    uint32_t parentType, const std::string& what, int depth = 0);
};

}  // namespace lumo
