/*
 * Turns a picker's filter into fetch options for the photo library; the spatial query starts from
 * the whole-library query and adds a subtype condition, so a change of order or media types there
 * reaches both.
 */
#include "pickers/PickerFilter.h"

namespace lumo {

PhotoFetchOptions PickerQuery::libraryFetchOptions(std::optional<PickerFilter> matching) {
    PhotoFetchOptions options;
    options.order = PhotoFetchOptions::Order::NewestFirst;
    // An empty optional equals neither value, so no filter and `any` both end in the last branch.
    if (matching == PickerFilter::images)
        options.anyMediaType = std::vector<PhotoMediaType>{PhotoMediaType::image};
    else if (matching == PickerFilter::videos)
        options.anyMediaType = std::vector<PhotoMediaType>{PhotoMediaType::video};
    else
        options.anyMediaType = std::vector<PhotoMediaType>{PhotoMediaType::image, PhotoMediaType::video};
    return options;
}

PhotoFetchOptions PickerQuery::makeFetchOptions(std::optional<PickerFilter> matching) {
    PhotoFetchOptions options = libraryFetchOptions(matching);
    options.mediaSubtypes = kPhotoMediaSubtypeSpatial;
    return options;
}

}  // namespace lumo
