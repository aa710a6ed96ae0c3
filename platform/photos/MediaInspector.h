#pragma once

#include "media/Error.h"
#include "photos/PhotoAssetRecord.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace lumo {

// What the library learns of a media file before it takes it in.
struct MediaDescription {
    PhotoMediaType mediaType = PhotoMediaType::unknown;
    uint32_t mediaSubtypes = 0;  // kPhotoMediaSubtypeSpatial for a stereo pair or a two-view movie
    int pixelWidth = 0;
    int pixelHeight = 0;
    int64_t durationMs = 0;
    std::string fileExtension;  // upper case, from the content: HEIC, JPG, PNG, MOV, MP4
};

// Looks at a file's content (never its name): a photo is a stereo pair when
// its container's first image group is a stereo pair (the engine's own test
// of a spatial photo), a movie is two-view when a video track holds two
// views (MovieHeaderReader). Reads headers only, never whole pictures or
// media samples, so a large movie costs no more than a small photo.
class MediaInspector {
public:
    MediaInspector() = delete;

    // InvalidInput when the file is neither a photo nor a movie we read.
    // `opened`, when given, receives the status of the file as it was opened,
    // so that a size or identity taken from it belongs to the bytes looked at.
    static Result<MediaDescription> inspectFile(const std::string& path, struct stat* opened = nullptr);
};

}  // namespace lumo
