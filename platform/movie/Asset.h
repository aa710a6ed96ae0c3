#pragma once

#include "media/Error.h"
#include "media/Geometry.h"
#include "media/MediaTime.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

enum class MediaType { Unset = 0, Video, Audio, Other };

// What a track says of itself beyond its type.
enum class MediaCharacteristic {
    Unset = 0,
    ContainsStereoMultiviewVideo,  // two-view (MV-HEVC) video: both eyes in one track
    ContainsHDRVideo,              // HLG or PQ transfer
};

// A track's display transform, as a movie's track matrix holds it:
// x' = a*x + c*y + tx, y' = b*x + d*y + ty. (0, 1, -1, 0) turns the picture
// a quarter turn clockwise.
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static AffineTransform makeRotation(double radians);
    static AffineTransform makeTranslation(double x, double y);
    static AffineTransform makeScale(double x, double y);
    // This transform followed by `next`.
    AffineTransform concatenating(const AffineTransform& next) const;
    // The inverse; nothing when the transform collapses the plane.
    std::optional<AffineTransform> inverted() const;
    Point apply(Point point) const { return Point{a * point.x + c * point.y + tx, b * point.x + d * point.y + ty}; }

    bool operator==(const AffineTransform&) const = default;
};

// A stretch of media time. An open range has a positive-infinite duration.
struct TimeRange {
    MediaTime start = MediaTime::zero();
    MediaTime duration = MediaTime::positiveInfinity();

    bool isOpenEnded() const { return (duration.flags & MediaTime::PositiveInfinity) != 0; }
    // start + duration; positive infinity for an open range.
    MediaTime end() const;
};

// One track of a movie as its file describes it.
struct AssetTrack {
    int trackID = 0;       // the container's track number
    int streamIndex = -1;  // the stream's index in the file, for the reader
    MediaType mediaType = MediaType::Unset;
    std::string codecType;  // four-character code of the samples: "hvc1", "avc1", "mp4a"
    TimeRange timeRange;    // where the track sits on the movie's time line
    float nominalFrameRate = 0;
    Size naturalSize;  // coded picture size, before the preferred transform
    AffineTransform preferredTransform;
    int64_t estimatedDataRate = 0;  // bits per second; 0 when unknown
    int64_t sampleCount = 0;        // samples the file lists; 0 when unknown
    double sampleRate = 0;          // audio
    int channelCount = 0;           // audio
    std::string languageCode;       // ISO 639-2 ("fra") as the file tags it; empty when untagged
    std::vector<MediaCharacteristic> characteristics;

    bool hasMediaCharacteristic(MediaCharacteristic characteristic) const;
};

// A movie file. Making one reads nothing; the first question reads the
// file's description once (thread-safe) and every later one reuses it. A
// file that cannot be read has no tracks, and load() says why.
class Asset {
public:
    static std::shared_ptr<Asset> assetWithPath(std::string path);
    ~Asset();
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    const std::string& path() const { return m_path; }

    // Reads the description if that has not happened yet. Io for a missing
    // or unreadable file, InvalidInput for one that is not a movie (a
    // truncated movie without its index among them).
    lumo::Status load() const;
    bool isReadable() const { return load().ok(); }

    // The longest track's end; invalid when the file cannot be read.
    MediaTime duration() const;
    std::vector<AssetTrack> tracks() const;
    std::vector<AssetTrack> tracksWithMediaType(MediaType mediaType) const;
    std::optional<AssetTrack> trackWithTrackID(int trackID) const;
    // Movie-level metadata items by key ("com.apple.quicktime.make", ...).
    std::map<std::string, std::string> metadata() const;

private:
    struct Description;
    explicit Asset(std::string path);
    std::shared_ptr<const Description> description() const;

    const std::string m_path;
    mutable std::mutex m_mutex;
    mutable std::shared_ptr<const Description> m_description;
};

using AssetRef = std::shared_ptr<Asset>;

}  // namespace lumo
