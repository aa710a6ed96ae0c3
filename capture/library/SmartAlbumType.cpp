/*
 * Maps each smart album type to the filters that select its assets. The order is left at the
 * options' default; PhotoCollection sets newest first itself when it fetches.
 */
#include "library/SmartAlbumType.h"

namespace lumo {

PhotoFetchOptions smartAlbumFetchOptions(SmartAlbumType type) {
    PhotoFetchOptions options;
    switch (type) {
    case SmartAlbumType::userLibrary:
        options.anyMediaType = std::vector<PhotoMediaType>{PhotoMediaType::image, PhotoMediaType::video};
        break;
    case SmartAlbumType::favorites:
        options.favoritesOnly = true;
        break;
    case SmartAlbumType::videos:
        options.mediaType = PhotoMediaType::video;
        break;
    case SmartAlbumType::spatial:
        // Both filters are set together: the media types name images and videos, and the subtype
        // narrows them to spatial ones.
        options.anyMediaType = std::vector<PhotoMediaType>{PhotoMediaType::image, PhotoMediaType::video};
        options.mediaSubtypes = kPhotoMediaSubtypeSpatial;
        break;
    }
    return options;
}

}  // namespace lumo
