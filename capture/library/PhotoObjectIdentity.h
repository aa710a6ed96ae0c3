#pragma once

#include "library/PhotoAlbumStore.h"
#include "photos/PhotoAssetRecord.h"

#include <string>

namespace lumo {

// Every object of the photo library, asset or album, is identified by its
// local identifier: id(object) is that identifier, so lists of either can
// be keyed and compared by it.
inline const std::string& id(const PhotoAssetRecord& asset) { return asset.localIdentifier; }
inline const std::string& id(const PhotoAlbum& album) { return album.localIdentifier; }

}  // namespace lumo
