#pragma once

#include "movie/Asset.h"
#include "movie/AssetReader.h"
#include "media/Error.h"
#include "media/MediaTime.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lumo {

// Decodes one video track as independent segments, key frame to key frame,
// each with its own reader (demuxer and decoder) on its own thread, and
// hands the samples out in presentation order: the same samples, the same
// views and times as one AssetReader video output with the same settings
// and time range. A few segments are decoded at once; each holds at most a
// few decoded samples ahead of the caller, so memory does not grow with the
// movie's length.
//
// Status follows AssetReader: Reading after startReading, Completed once the
// last sample went out, Failed with the first error in presentation order
// (a truncated or damaged movie fails as a serial read does, after the
// samples before the damage), Cancelled by cancelReading, which stops every
// decoder.
class SegmentedVideoReader {
public:
    struct Settings {
        VideoOutputSettings video;
        TimeRange timeRange;           // as AssetReader::setTimeRange; invalid: the whole track
        int maximumDecoders = 0;       // at once; 0: as many as this process has cores, at most 4
        int samplesAhead = 4;          // decoded and waiting, per segment
    };

    // Fails when the asset cannot be read or the track is not a video track of it.
    static Result<std::unique_ptr<SegmentedVideoReader>> create(AssetRef asset, const AssetTrack& track,
                                                                Settings settings);
    // Cancels and waits for the decoders.
    ~SegmentedVideoReader();
    SegmentedVideoReader(const SegmentedVideoReader&) = delete;
    SegmentedVideoReader& operator=(const SegmentedVideoReader&) = delete;

    // Opens the first segment's reader (so an unreadable movie fails here,
    // as AssetReader::startReading does) and starts the decoders.
    bool startReading();
    void cancelReading();

    // The next sample in presentation order, waiting for it; nothing at the
    // end, on a failure and after a cancel (status says which).
    std::optional<AssetReaderSample> copyNextSampleBuffer();

    AssetReader::Status status() const;
    std::optional<Error> error() const;
    // How many segments the track was split into.
    int segmentCount() const { return int(m_segments.size()); }
    // Decoders running now, and the most that have run at the same moment.
    int runningDecoders() const;
    int peakDecoders() const;

private:
    struct Segment {
        MediaTime start;  // the first sample's time (a key frame), or the range's start
        MediaTime end;    // the next segment's start, or the range's end (infinite: the track's end)
        bool dropsEarlier = false;  // samples before start belong to the segment before
        std::shared_ptr<AssetReader> reader;
        std::shared_ptr<AssetReaderTrackOutput> output;
        std::deque<AssetReaderSample> ready;
        bool decoded = false;
        std::optional<Error> failure;
    };

    SegmentedVideoReader(AssetRef asset, AssetTrack track, Settings settings);
    lumo::Status listSegments();
    lumo::Status openSegment(Segment& segment);
    void decodeSegments();
    void fail(Error error);

    const AssetRef m_asset;
    const AssetTrack m_track;
    const Settings m_settings;
    std::vector<Segment> m_segments;
    int m_decoderCount = 1;  // set once before the decoders start

    mutable std::mutex m_mutex;  // everything below, and each segment's queue and state
    std::condition_variable m_changed;
    AssetReader::Status m_status = AssetReader::Status::Unknown;
    std::optional<Error> m_error;
    size_t m_nextToDecode = 0;
    size_t m_current = 0;  // the segment being handed out
    int m_running = 0;
    int m_peakRunning = 0;
    std::vector<std::thread> m_decoders;
};

}  // namespace lumo
