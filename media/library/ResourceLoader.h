#pragma once

#include "library/ResourceProgressStream.h"
#include "photos/PhotoAssetRecord.h"

#include <cstddef>
#include <memory>

namespace lumo {

class PhotoLibrary;

// Fetches the content of one photo-library asset for analysis and
// conversion: the image file of a photo, the movie of a video. An asset
// that is not on this device yet (its not-local flag) is downloaded first:
// its bytes are copied in chunks, with a progress update after each, and it
// is local from then on. Downloads run one after another on the loader's own
// thread, so a reader never holds up the request it reads; an asset already
// on this device has its final update in the stream before load returns.
class ResourceLoader {
public:
    using ProgressUpdate = ResourceProgressUpdate;

    ResourceLoader() = delete;

    // Starts the request at once; the stream gets zero or more progress
    // updates, then exactly one final update (progress 1.0; failed, with
    // neither image nor movie, when the asset could not be delivered).
    static ResourceProgressStreamRef load(const PhotoAssetRecord& asset, bool isVideo);
    // The same from a given library rather than the process's one.
    static ResourceProgressStreamRef load(std::shared_ptr<PhotoLibrary> library, const PhotoAssetRecord& asset,
                                          bool isVideo);

    // Bytes copied between two progress updates of a download.
    static void setDownloadChunkSize(size_t bytes);
    static size_t downloadChunkSize();
    // Waits until every request started so far has delivered its final update.
    static void waitUntilIdle();
};

}  // namespace lumo
