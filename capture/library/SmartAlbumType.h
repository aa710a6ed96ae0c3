#pragma once

#include "photos/PhotoFetchOptions.h"

namespace lumo {

// The albums the library keeps by itself, each a fixed fetch of its assets.
enum class SmartAlbumType {
    userLibrary,  // every photo and movie
    favorites,    // the assets marked favourite
    videos,       // every movie
    spatial,      // stereo photos and two-view movies
};

// What an album of that type fetches (newest first).
PhotoFetchOptions smartAlbumFetchOptions(SmartAlbumType type);

}  // namespace lumo
