#pragma once

#include "photos/PhotoAssetRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// Which assets a fetch returns, and in what order. Unset members do not
// filter. Assets sharing a creation date keep the order they were added in
// (newer additions first when newest first).
struct PhotoFetchOptions {
    enum class Order { Unset = 0, NewestFirst, OldestFirst };

    std::optional<PhotoMediaType> mediaType;
    std::optional<std::vector<PhotoMediaType>> anyMediaType;  // any of these; an empty list matches nothing
    std::optional<uint32_t> mediaSubtypes;                  // equal to
    std::optional<std::vector<std::string>> localIdentifiers;  // an empty list matches nothing
    bool favoritesOnly = false;
    Order order = Order::NewestFirst;
    std::optional<int> fetchLimit;  // at most this many; 0 or less means no limit

    // The spatial album: one media type, subtypes equal to the spatial bit, newest first.
    static PhotoFetchOptions spatialAlbum(PhotoMediaType mediaType) {
        PhotoFetchOptions options;
        options.mediaType = mediaType;
        options.mediaSubtypes = kPhotoMediaSubtypeSpatial;
        return options;
    }
};

}  // namespace lumo
