#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumo {

// The kind of a library asset, by the platform's numbers.
enum class PhotoMediaType : int { unknown = 0, image = 1, video = 2, audio = 3 };

// The subtype bit of a stereo photo or a two-view movie; the spatial album is
// every asset whose subtypes equal it.
inline constexpr uint32_t kPhotoMediaSubtypeSpatial = 1024;

// A place on Earth in degrees, the altitude in metres when known.
struct GeoLocation {
    double latitude = 0;
    double longitude = 0;
    std::optional<double> altitudeMeters;

    bool operator==(const GeoLocation&) const = default;
};

// One asset of the library as its index holds it.
struct PhotoAssetRecord {
    std::string localIdentifier;
    PhotoMediaType mediaType = PhotoMediaType::unknown;
    uint32_t mediaSubtypes = 0;
    int64_t creationDateMs = 0;  // milliseconds since 1970-01-01 UTC
    std::optional<GeoLocation> location;
    bool favorite = false;
    int pixelWidth = 0;
    int pixelHeight = 0;
    int64_t durationMs = 0;        // 0 for photos
    std::string originalFilename;  // the name the file came with; never used as a path
    int64_t byteSize = 0;
    std::string path;       // the media file inside the library
    bool notLocal = false;  // the file has to be downloaded before use

    bool isSpatial() const { return mediaSubtypes == kPhotoMediaSubtypeSpatial; }
    bool operator==(const PhotoAssetRecord&) const = default;
};

}  // namespace lumo
