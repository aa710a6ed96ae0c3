#pragma once

#include "photos/PhotoAssetRecord.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace lumo::test {

// The application's photo library as a journey reads it back: what the
// user's steps left in it.
class JourneyLibrary {
public:
    JourneyLibrary() = delete;

    // The library's photos or movies (`type`), or everything in it; none
    // when it does not open.
    static std::vector<PhotoAssetRecord> assets(std::optional<PhotoMediaType> type = std::nullopt);
    static size_t count(std::optional<PhotoMediaType> type = std::nullopt) { return assets(type).size(); }
};

}  // namespace lumo::test
