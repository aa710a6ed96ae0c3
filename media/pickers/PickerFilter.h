#pragma once

#include "photos/PhotoFetchOptions.h"

#include <optional>

namespace lumo {

// Which media a picker offers.
enum class PickerFilter { images, videos, any };

// The fetches behind the pickers.
class PickerQuery {
public:
    PickerQuery() = delete;

    // The spatial album: images, videos or both (any other filter), media
    // subtypes equal to the spatial bit (no further bit), newest first.
    static PhotoFetchOptions makeFetchOptions(std::optional<PickerFilter> matching);
    // The whole library for the filter (every photo, every movie, or both), newest first.
    static PhotoFetchOptions libraryFetchOptions(std::optional<PickerFilter> matching);
};

}  // namespace lumo
