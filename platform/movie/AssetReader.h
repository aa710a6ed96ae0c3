#pragma once

#include "movie/Asset.h"
#include "media/Error.h"
#include "media/MediaTime.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumo {

// How a two-view output packs the views of each frame into one picture.
enum class ViewPacking { None = 0, SideBySide, OverUnder };

// A frame that packs two views of `eyeWidth` x `eyeHeight`: twice one view's
// width (side by side) or height (over-under), or with `half` one view's
// size, each view squeezed into half of it.
struct PackedFrameSize {
    int width = 0;
    int height = 0;
};
PackedFrameSize packedFrameSize(int eyeWidth, int eyeHeight, ViewPacking packing, bool half);

// How a video output hands out its frames.
struct VideoOutputSettings {
    // BGRA, or the stream's own 4:2:0 samples repacked into two planes
    // ('420v', or 'x420' for a 10-bit stream) with no colour conversion.
    PixelFormat pixelFormat = PixelFormat::BGRA32;
    // For a two-view (MV-HEVC) track, the layers wanted: any id asks for
    // every view of each frame, returned together as a tagged group. Empty:
    // the base view only.
    std::vector<int64_t> videoLayerIds;
    // Threads the decoder may use; 0: as many as it picks for the machine (a
    // few for every view of a two-view stream, which more threads slow down).
    int decoderThreadCount = 0;
    // Whether the stream is probed (some pictures decoded) before reading;
    // without, the decoder starts from the description the file's header
    // gives, which is all it needs for a track already read once.
    bool probesStream = true;
    // For a two-view output: both views of each frame converted straight
    // into one picture, the left eye first (the right with
    // `packsRightEyeFirst`), each at its own size or, with `packsHalf`,
    // squeezed into half of it so that the picture keeps one view's size.
    // The sample's picture is the packed one and its tagged group is empty.
    // A frame that comes with one view only is handed out as that view.
    // None: a picture per view.
    ViewPacking viewPacking = ViewPacking::None;
    bool packsHalf = false;
    bool packsRightEyeFirst = false;
};

// How an audio output hands out its sound: interleaved linear PCM.
struct AudioOutputSettings {
    AudioData::SampleFormat sampleFormat = AudioData::SampleFormat::Int16;
    int channelCount = 2;
    double sampleRate = 44100;
};

// One sample as an output hands it out. Video: the picture (for a two-view
// output, the view with the lowest id) and, for a two-view output, every
// view tagged with its view id and eye, ordered by view id. Audio: PCM.
struct AssetReaderSample {
    SampleBufferRef sampleBuffer;
    TaggedBufferGroup taggedBufferGroup;
    // With view packing: how many views the picture holds (2 when both eyes
    // were packed, 1 for a frame that came with one view only); 0 otherwise.
    int packedViewCount = 0;
};

class AssetReader;

// The decoded samples of one track, pulled one at a time. Each output reads
// the file on its own, so a video output and an audio output can be pulled
// from two threads at once without either waiting for, or buffering for,
// the other.
class AssetReaderTrackOutput {
public:
    static std::shared_ptr<AssetReaderTrackOutput> videoOutput(const AssetTrack& track, VideoOutputSettings settings);
    static std::shared_ptr<AssetReaderTrackOutput> audioOutput(const AssetTrack& track, AudioOutputSettings settings);
    ~AssetReaderTrackOutput();
    AssetReaderTrackOutput(const AssetReaderTrackOutput&) = delete;
    AssetReaderTrackOutput& operator=(const AssetReaderTrackOutput&) = delete;

    const AssetTrack& track() const { return m_track; }
    MediaType mediaType() const { return m_track.mediaType; }
    const VideoOutputSettings& videoSettings() const { return m_videoSettings; }
    const AudioOutputSettings& audioSettings() const { return m_audioSettings; }

    // The next sample in presentation order; nothing at the end of the
    // track, and nothing once the reader stopped, failed or was cancelled
    // (its status tells which). Samples before the reader started are
    // refused the same way.
    std::optional<AssetReaderSample> copyNextSampleBuffer();

private:
    friend class AssetReader;
    struct Pipeline;
    struct Shared;

    AssetReaderTrackOutput(AssetTrack track, VideoOutputSettings video, AudioOutputSettings audio);

    const AssetTrack m_track;
    const VideoOutputSettings m_videoSettings;
    const AudioOutputSettings m_audioSettings;
    std::mutex m_mutex;  // one pull at a time on this output
    std::shared_ptr<Shared> m_shared;  // the reader this output belongs to
    std::unique_ptr<Pipeline> m_pipeline;
    bool m_ended = false;
};

// Reads decoded samples out of an asset through the outputs added to it,
// optionally limited to a time range (which seeks). Status moves from
// Unknown to Reading at startReading, then to Completed once every output
// has reached its end, Failed at the first read or decode error (a damaged
// or truncated file), or Cancelled.
class AssetReader {
public:
    enum class Status { Unknown = 0, Reading, Completed, Failed, Cancelled };

    // Fails with the asset's load error when the file cannot be read.
    static Result<std::shared_ptr<AssetReader>> assetReaderWithAsset(AssetRef asset);
    ~AssetReader();
    AssetReader(const AssetReader&) = delete;
    AssetReader& operator=(const AssetReader&) = delete;

    const AssetRef& asset() const { return m_asset; }

    // Before startReading. Samples that end before the range are skipped,
    // samples from its end on are not read; audio is cut to the sample.
    void setTimeRange(TimeRange range);
    TimeRange timeRange() const;

    // An output of a track of this asset, not yet added anywhere, before startReading.
    bool canAddOutput(const AssetReaderTrackOutput& output) const;
    lumo::Status addOutput(const std::shared_ptr<AssetReaderTrackOutput>& output);
    std::vector<std::shared_ptr<AssetReaderTrackOutput>> outputs() const;

    // Opens every output's demuxer and decoder. False (status Failed, error
    // set) when one cannot be opened.
    bool startReading();
    // Stops reading; outputs hand out nothing more. No-op once finished.
    void cancelReading();

    Status status() const;
    std::optional<Error> error() const;

private:
    explicit AssetReader(AssetRef asset);

    const AssetRef m_asset;
    std::shared_ptr<AssetReaderTrackOutput::Shared> m_shared;
    std::vector<std::shared_ptr<AssetReaderTrackOutput>> m_outputs;  // guarded by the shared state's mutex
};

}  // namespace lumo
