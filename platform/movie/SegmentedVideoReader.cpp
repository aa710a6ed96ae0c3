/*
 * Decodes one video track on several threads and hands its samples out in order. create cuts the
 * time range at key frames; startReading opens the first segment and starts the threads, which
 * claim segments by rising index and fill a bounded queue for each. copyNextSampleBuffer empties
 * the queues segment by segment, so the order between segments does not depend on which thread is
 * faster. Both sides share one mutex and one condition variable. The segment list keeps its size
 * after create, so references into it stay valid while the threads run.
 */
#include "movie/SegmentedVideoReader.h"

#include "dispatch/ProcessorCount.h"
#include "movie/FFmpegError.h"
#include "movie/FFmpegHandles.h"
#include "media/RegularFile.h"

#include <algorithm>

namespace lumo {

namespace {

// Limits the automatic choice alone; a positive maximumDecoders is limited only by the number of
// segments.
constexpr int kMostDecoders = 4;

MediaTime toMediaTime(int64_t ticks, AVRational timeBase) {
    if (ticks == AV_NOPTS_VALUE || timeBase.den <= 0)
        return MediaTime::invalid();
    return MediaTime::make(ticks * timeBase.num, timeBase.den);
}

}  // namespace

Result<std::unique_ptr<SegmentedVideoReader>> SegmentedVideoReader::create(AssetRef asset, const AssetTrack& track,
                                                                           Settings settings) {
    if (!asset)
        return Error::make(ErrorKind::InvalidInput, "No asset to read");
    if (lumo::Status loaded = asset->load(); !loaded.ok())
        return loaded.error();
    // Track ids can repeat from one movie to another, so the stream index has to agree as well.
    const auto known = asset->trackWithTrackID(track.trackID);
    if (!known || known->streamIndex != track.streamIndex || track.mediaType != MediaType::Video)
        return Error::make(ErrorKind::InvalidInput, "No such video track in " + asset->path());
    if (settings.video.pixelFormat == PixelFormat::Unset)
        return Error::make(ErrorKind::InvalidInput, "No pixel format for the frames of " + asset->path());
    std::unique_ptr<SegmentedVideoReader> reader(new SegmentedVideoReader(std::move(asset), track, std::move(settings)));
    if (lumo::Status listed = reader->listSegments(); !listed.ok())
        return listed.error();
    return reader;
}

SegmentedVideoReader::SegmentedVideoReader(AssetRef asset, AssetTrack track, Settings settings)
    : m_asset(std::move(asset)), m_track(std::move(track)), m_settings(std::move(settings)) {}

SegmentedVideoReader::~SegmentedVideoReader() {
    // Cancelling comes first because a decoder may be waiting on a full queue; without the
    // wake-up, join would not return. The threads use this object's members, so they must end
    // before those are destroyed.
    cancelReading();
    for (std::thread& decoder : m_decoders)
        if (decoder.joinable())
            decoder.join();
}

// The key frames' presentation times, from the file's index: each is where
// a decoder can start on its own. A time that cannot be read leaves its
// key frame out, which only makes a segment longer.
lumo::Status SegmentedVideoReader::listSegments() {
    const std::string& path = m_asset->path();
    if (lumo::Status regular = requireRegularFile(path); !regular.ok())
        return regular;
    AVFormatContext* raw = nullptr;
    int result = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (result < 0)
        return makeFFmpegError(result, "avformat_open_input", path);
    InputFormatContextPtr input(raw);
    // The movie's index and time bases are known once it is open; probing
    // its streams (which decodes pictures) is left to the segments' readers.
    if (m_track.streamIndex < 0 || unsigned(m_track.streamIndex) >= input->nb_streams)
        return Error::make(ErrorKind::InvalidInput, "The movie " + path + " has no track " + std::to_string(m_track.trackID));
    AVStream* stream = input->streams[m_track.streamIndex];
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = int(i) == m_track.streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    std::vector<int64_t> keyDecodeTimes;
    const int entries = avformat_index_get_entries_count(stream);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        if (entry && (entry->flags & AVINDEX_KEYFRAME))
            keyDecodeTimes.push_back(entry->timestamp);
    }
    // The index holds decode times; a segment starts at its key frame's
    // presentation time, which the key frame's packet carries.
    std::vector<MediaTime> keyTimes;
    PacketPtr packet = makePacket();
    if (!packet)
        return makeFFmpegError(AVERROR(ENOMEM), "av_packet_alloc", path);
    // Starts at 1 because the first segment begins at the range's start whatever the first key
    // frame's time is. With fewer than two key entries the track stays one segment.
    for (size_t i = 1; i < keyDecodeTimes.size(); ++i) {
        if (av_seek_frame(input.get(), stream->index, keyDecodeTimes[i], AVSEEK_FLAG_BACKWARD) < 0)
            continue;
        // The seek may land on an earlier key frame: read on to this one.
        while (av_read_frame(input.get(), packet.get()) >= 0) {
            // Taken out before the unref, which resets the packet's fields.
            const bool ours = packet->stream_index == stream->index;
            const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            const int64_t decoded = packet->dts;
            const MediaTime time = toMediaTime(packet->pts, stream->time_base);
            av_packet_unref(packet.get());
            // If the wanted key frame decodes at 3000 and the seek lands on 0, the packets below
            // 3000 are passed over. The first one at or after 3000, or one with no decode time,
            // ends the search whether or not it is a key frame.
            if (!ours || (decoded != AV_NOPTS_VALUE && decoded < keyDecodeTimes[i]))
                continue;
            if (key && time.isNumeric())
                keyTimes.push_back(time);
            break;
        }
    }
    // Each cut has to lie after the one before it. A repeated time would make a segment of no
    // length.
    std::sort(keyTimes.begin(), keyTimes.end());
    keyTimes.erase(std::unique(keyTimes.begin(), keyTimes.end(),
                               [](const MediaTime& a, const MediaTime& b) { return sameTime(a, b); }),
                   keyTimes.end());

    const TimeRange& range = m_settings.timeRange;
    const MediaTime rangeStart = range.start.isNumeric() ? range.start : MediaTime::zero();
    const MediaTime rangeEnd =
        !range.isOpenEnded() && range.end().isNumeric() ? range.end() : MediaTime::positiveInfinity();
    // For a range of 2 s to 9 s and key times 2, 5, 8 and 10 s, the segments are 2 to 5, 5 to 8
    // and 8 to 9. The cuts at 2 and 10 are skipped because they would leave a segment empty or
    // outside the range.
    Segment first;
    first.start = rangeStart;
    m_segments.push_back(std::move(first));
    for (const MediaTime& time : keyTimes) {
        if (time <= rangeStart || (rangeEnd.isNumeric() && time >= rangeEnd))
            continue;
        m_segments.back().end = time;
        Segment next;
        next.start = time;
        // Pictures decoded after a key frame can be shown before it. Their times fall in the
        // segment before, so this one must not hand them out again.
        next.dropsEarlier = true;
        m_segments.push_back(std::move(next));
    }
    m_segments.back().end = rangeEnd;
    return {};
}

lumo::Status SegmentedVideoReader::openSegment(Segment& segment) {
    // Opened outside the lock (it reads the file), published under it, where a cancel finds it.
    auto created = AssetReader::assetReaderWithAsset(m_asset);
    if (!created.ok())
        return created.error();
    std::shared_ptr<AssetReader> reader = created.value();
    TimeRange range;
    range.start = segment.start;
    if (segment.end.isNumeric())
        range.duration = segment.end - segment.start;
    reader->setTimeRange(range);
    // The decoders share the machine: together they use about as many
    // threads (and thread-held pictures) as one decoder alone would.
    VideoOutputSettings video = m_settings.video;
    // The first segment's reader probes the stream, so that a movie whose
    // stream cannot be opened fails at the start; the others decode from the
    // header's description, without decoding pictures twice.
    if (&segment != &m_segments.front())
        video.probesStream = false;
    // With 16 cores and 4 decoders each gets 4 threads. With 2 cores the division gives 0, which
    // is raised to 1 because 0 stands for no choice made.
    if (video.decoderThreadCount == 0 && m_decoderCount > 1)
        video.decoderThreadCount = std::max(1, availableProcessorCount() / m_decoderCount);
    auto output = AssetReaderTrackOutput::videoOutput(m_track, video);
    if (!output)
        return Error::make(ErrorKind::InvalidInput, "Cannot read the video of " + m_asset->path());
    if (lumo::Status added = reader->addOutput(output); !added.ok())
        return added.error();
    if (!reader->startReading())
        return reader->error().value_or(Error::make(ErrorKind::Io, "Cannot read " + m_asset->path()));
    std::lock_guard lock(m_mutex);
    // A cancel that ran while the file was being opened could not find this reader in its segment,
    // so the reader is cancelled here. Unknown is accepted because startReading opens the first
    // segment before it sets Reading.
    if (m_status != AssetReader::Status::Unknown && m_status != AssetReader::Status::Reading)
        reader->cancelReading();
    segment.reader = std::move(reader);
    segment.output = std::move(output);
    return {};
}

bool SegmentedVideoReader::startReading() {
    {
        std::lock_guard lock(m_mutex);
        if (m_status != AssetReader::Status::Unknown)
            return false;
    }
    int decoders = m_settings.maximumDecoders;
    if (decoders <= 0)
        decoders = std::clamp(availableProcessorCount(), 1, kMostDecoders);
    // Set before the first openSegment, which divides the cores by it. With 8 cores, no maximum
    // given and 3 segments, the count is 4, cut down to 3.
    m_decoderCount = std::min<int>(decoders, int(m_segments.size()));
    // The first segment opens here, so that a movie no reader can open
    // fails now, as a serial reader's start does.
    if (lumo::Status opened = openSegment(m_segments.front()); !opened.ok()) {
        std::lock_guard lock(m_mutex);
        // A cancel that arrived during the opening keeps its status and is not turned into a
        // failure.
        if (m_status == AssetReader::Status::Unknown) {
            m_status = AssetReader::Status::Failed;
            m_error = opened.error();
        }
        return false;
    }
    std::lock_guard lock(m_mutex);
    // The lock was released while the segment opened, so the status may have changed since the
    // first check.
    if (m_status != AssetReader::Status::Unknown)
        return false;
    m_status = AssetReader::Status::Reading;
    // The lock is still held, so no decoder gets past its first status check until all of them are
    // stored in m_decoders.
    for (int i = 0; i < m_decoderCount; ++i)
        m_decoders.emplace_back([this] { decodeSegments(); });
    return true;
}

void SegmentedVideoReader::cancelReading() {
    std::vector<std::shared_ptr<AssetReader>> readers;
    {
        std::lock_guard lock(m_mutex);
        // A reader that has already completed or failed keeps that status, though its queues are
        // still emptied.
        if (m_status == AssetReader::Status::Unknown || m_status == AssetReader::Status::Reading)
            m_status = AssetReader::Status::Cancelled;
        for (Segment& segment : m_segments) {
            // The copies keep the readers alive after the lock is released, when a decoder may be
            // resetting its segment's pointer.
            if (segment.reader)
                readers.push_back(segment.reader);
            segment.ready.clear();
        }
    }
    for (const auto& reader : readers)
        reader->cancelReading();
    m_changed.notify_all();
}

void SegmentedVideoReader::fail(Error error) {
    {
        std::lock_guard lock(m_mutex);
        // The first outcome stands: an error that comes after a cancel or an earlier failure is
        // dropped.
        if (m_status != AssetReader::Status::Reading)
            return;
        m_status = AssetReader::Status::Failed;
        m_error = std::move(error);
        for (Segment& segment : m_segments) {
            if (segment.reader)
                segment.reader->cancelReading();
            segment.ready.clear();
        }
    }
    m_changed.notify_all();
}

// One decoder: takes the next segment nobody decodes yet and decodes it,
// waiting whenever its segment holds as many samples as it may.
void SegmentedVideoReader::decodeSegments() {
    // At least 1, because with a limit of 0 the wait below could never find room and no sample
    // would be queued.
    const size_t ahead = size_t(std::max(1, m_settings.samplesAhead));
    for (;;) {
        size_t index = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_status != AssetReader::Status::Reading || m_nextToDecode >= m_segments.size())
                return;
            // Claimed under the lock, so each segment gets one decoder. Because claims go in
            // order, the segment the caller waits for is taken before any later one, and decoders
            // held up by full queues further on cannot block it.
            index = m_nextToDecode++;
            m_peakRunning = std::max(m_peakRunning, ++m_running);
        }
        Segment& segment = m_segments[index];
        std::optional<Error> failure;
        bool opened = false;
        {
            std::lock_guard lock(m_mutex);
            // True for the first segment, which startReading has opened; the others are opened
            // here by the thread that decodes them.
            opened = segment.output != nullptr;
        }
        if (!opened) {
            if (lumo::Status status = openSegment(segment); !status.ok())
                failure = status.error();
        }
        std::shared_ptr<AssetReaderTrackOutput> output;
        std::shared_ptr<AssetReader> reader;
        {
            std::lock_guard lock(m_mutex);
            // Local references let the decoding run without the lock while a cancel or failure
            // reads the segment's pointers.
            output = segment.output;
            reader = segment.reader;
        }
        while (!failure && output) {
            auto sample = output->copyNextSampleBuffer();
            if (!sample) {
                // No sample can mean the end, a cancel or an error; only the Failed status is
                // recorded as a failure.
                if (reader->status() == AssetReader::Status::Failed)
                    failure = reader->error().value_or(Error::make(ErrorKind::Io, "Cannot read " + m_asset->path()));
                break;
            }
            if (!sample->sampleBuffer)
                continue;
            if (segment.dropsEarlier && sample->sampleBuffer->presentationTimeStamp() < segment.start)
                continue;  // the segment before hands it out
            std::unique_lock lock(m_mutex);
            // With samplesAhead at 4, the fifth sample waits here until the caller takes one. A
            // cancel or failure also ends the wait, and the sample in hand is then dropped.
            m_changed.wait(lock, [&] {
                return m_status != AssetReader::Status::Reading || segment.ready.size() < ahead;
            });
            if (m_status != AssetReader::Status::Reading)
                break;
            segment.ready.push_back(std::move(*sample));
            m_changed.notify_all();
        }
        {
            std::lock_guard lock(m_mutex);
            segment.decoded = true;
            // The error is kept with its segment and not reported at once, so the caller still
            // gets the samples decoded before it, here and in earlier segments.
            segment.failure = std::move(failure);
            // Its decoder and file go now; only what waits in the queue stays.
            segment.output.reset();
            segment.reader.reset();
            --m_running;
        }
        m_changed.notify_all();
    }
}

std::optional<AssetReaderSample> SegmentedVideoReader::copyNextSampleBuffer() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_status != AssetReader::Status::Reading)
            return std::nullopt;
        if (m_current >= m_segments.size()) {
            m_status = AssetReader::Status::Completed;
            return std::nullopt;
        }
        Segment& segment = m_segments[m_current];
        // The queue is looked at before the decoded flag, because a finished segment may still
        // hold samples.
        if (!segment.ready.empty()) {
            AssetReaderSample sample = std::move(segment.ready.front());
            segment.ready.pop_front();
            lock.unlock();
            // Wakes all waiters because decoders of different segments share this variable; a
            // single wake-up could go to one whose queue is still full.
            m_changed.notify_all();
            return sample;
        }
        if (segment.decoded) {
            if (segment.failure) {
                Error failure = *segment.failure;
                // fail takes the same mutex, which is not recursive, so it has to be released
                // first.
                lock.unlock();
                fail(std::move(failure));
                return std::nullopt;
            }
            ++m_current;
            continue;
        }
        // Needs no condition of its own: after any wake-up, even a spurious one, the loop checks
        // the status, the queue and the decoded flag again.
        m_changed.wait(lock);
    }
}

AssetReader::Status SegmentedVideoReader::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<Error> SegmentedVideoReader::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

int SegmentedVideoReader::runningDecoders() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

int SegmentedVideoReader::peakDecoders() const {
    std::lock_guard lock(m_mutex);
    return m_peakRunning;
}

}  // namespace lumo
