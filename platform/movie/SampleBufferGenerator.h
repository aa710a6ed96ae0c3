#pragma once

#include "codec/VideoFormatDescription.h"
#include "media/Error.h"
#include "media/SampleBuffer.h"
#include "movie/Asset.h"
#include "movie/SampleCursor.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lumo {

// Which sample a generator should hand out.
struct SampleBufferRequest {
    explicit SampleBufferRequest(SampleCursor cursor) : startCursor(std::move(cursor)) {}
    SampleCursor startCursor;
};

// Hands out the compressed samples of an asset's tracks, as the file holds
// them, at positions given by sample cursors. Video samples come out as
// SampleBuffer::Kind::Encoded (both layers of a two-view frame together),
// audio samples likewise as their compressed packets. Making one reads the
// sample tables of every video and audio track once.
class SampleBufferGenerator {
public:
    // Fails with the asset's load error, or when the file's tables cannot be read.
    static Result<std::shared_ptr<SampleBufferGenerator>> create(const AssetRef& asset);

    // Nothing for a track the generator does not hold, or one without samples.
    std::optional<SampleCursor> makeSampleCursorAtFirstSampleInDecodeOrder(const AssetTrack& track) const;
    std::optional<SampleCursor> makeSampleCursorAtLastSampleInDecodeOrder(const AssetTrack& track) const;
    // The description a decoder needs for a video track.
    std::optional<VideoFormatDescription> formatDescription(const AssetTrack& track) const;

    // The sample under the request's cursor, read from the file.
    Result<SampleBufferRef> createSampleBufferForRequest(const SampleBufferRequest& request) const;

private:
    struct Track {
        std::shared_ptr<const SampleTable> table;
        MediaType mediaType = MediaType::Unset;
        std::optional<VideoFormatDescription> description;
    };
    explicit SampleBufferGenerator(std::string path) : m_path(std::move(path)) {}

    std::string m_path;
    std::map<int, Track> m_tracks;  // by track id
};

}  // namespace lumo
