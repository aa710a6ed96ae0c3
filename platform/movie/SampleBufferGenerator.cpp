/*
 * Walks a movie's packets once to list where each sample lies, then serves single samples by
 * reading their bytes straight from the file. create builds one table per video or audio track,
 * and cursors share those tables and point at a row. createSampleBufferForRequest uses the row's
 * offset and size on a newly opened stream, so no demuxer stays open between requests. The tables
 * are never refreshed, so they hold only while the file keeps its contents.
 */
#include "movie/SampleBufferGenerator.h"

#include "movie/FFmpegError.h"
#include "movie/FFmpegHandles.h"
#include "media/RegularFile.h"

#include <fstream>

namespace lumo {

namespace {

MediaTime toMediaTime(int64_t ticks, AVRational timeBase) {
    // An unknown time stays invalid instead of becoming a huge negative number. Otherwise the
    // numerator goes into the value: 2 ticks of 1001/30000 become 2002 over 30000.
    if (ticks == AV_NOPTS_VALUE || timeBase.den <= 0)
        return MediaTime::invalid();
    return MediaTime::make(ticks * timeBase.num, timeBase.den);
}

}  // namespace

Result<std::shared_ptr<SampleBufferGenerator>> SampleBufferGenerator::create(const AssetRef& asset) {
    if (!asset)
        return Error::make(ErrorKind::InvalidInput, "sample buffer generator: no movie given");
    if (const Status loaded = asset->load(); !loaded.ok())
        return loaded.error();
    const std::string& path = asset->path();
    if (Status regular = requireRegularFile(path); !regular.ok())
        return regular.error();
    AVFormatContext* raw = nullptr;
    int result = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (result < 0)
        return makeFFmpegError(result, "avformat_open_input", path);
    // The handle owns the context from here on, so each early return below also closes the input.
    InputFormatContextPtr input(raw);
    result = avformat_find_stream_info(input.get(), nullptr);
    if (result < 0)
        return makeFFmpegError(result, "avformat_find_stream_info", path);

    std::shared_ptr<SampleBufferGenerator> generator(new SampleBufferGenerator(path));
    std::map<int, int> trackOfStream;
    std::map<int, std::shared_ptr<SampleTable>> tables;
    for (const AssetTrack& track : asset->tracks()) {
        if (track.mediaType != MediaType::Video && track.mediaType != MediaType::Audio)
            continue;
        // The stream index comes from the asset's own load, so it is checked against this opening
        // of the file before it is used.
        if (track.streamIndex < 0 || unsigned(track.streamIndex) >= input->nb_streams)
            continue;
        const AVCodecParameters& parameters = *input->streams[track.streamIndex]->codecpar;
        Track entry;
        entry.mediaType = track.mediaType;
        if (track.mediaType == MediaType::Video) {
            VideoFormatDescription description;
            description.codecType = track.codecType;
            description.width = parameters.width;
            description.height = parameters.height;
            // The bytes are copied because codecpar belongs to the input, which is closed when
            // create returns.
            if (parameters.extradata && parameters.extradata_size > 0)
                description.configuration.assign(parameters.extradata,
                                                 parameters.extradata + parameters.extradata_size);
            entry.description = std::move(description);
        }
        auto table = std::make_shared<SampleTable>();
        table->trackID = track.trackID;
        // The same table is held twice: here it can still be filled by the packet loop, while the
        // generator's entry sees it as const.
        tables[track.trackID] = table;
        entry.table = table;
        generator->m_tracks[track.trackID] = std::move(entry);
        trackOfStream[track.streamIndex] = track.trackID;
    }
    // Streams without a table are discarded so that the demuxer can skip their packets.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = trackOfStream.count(int(i)) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    // The sample table in decode order, as the file lists it.
    PacketPtr packet = makePacket();
    if (!packet)
        return makeFFmpegError(AVERROR(ENOMEM), "av_packet_alloc", path);
    for (;;) {
        result = av_read_frame(input.get(), packet.get());
        if (result == AVERROR_EOF)
            break;
        // An error other than the end of the file fails the whole creation, so a partly filled
        // table is never handed out.
        if (result < 0)
            return makeFFmpegError(result, "av_read_frame", path);
        const auto track = trackOfStream.find(packet->stream_index);
        if (track != trackOfStream.end()) {
            // FFmpeg gives a negative position when it does not know the packet's place in the
            // file. Such a sample could not be read back later, so one of them is enough to refuse
            // the movie.
            if (packet->pos < 0) {
                av_packet_unref(packet.get());
                return Error::make(ErrorKind::Unsupported, "The movie " + path + " does not say where its samples lie");
            }
            const AVRational timeBase = input->streams[packet->stream_index]->time_base;
            SampleLocation location;
            location.offset = packet->pos;
            location.size = packet->size;
            location.presentationTimeStamp = toMediaTime(packet->pts, timeBase);
            location.decodeTimeStamp = toMediaTime(packet->dts, timeBase);
            // FFmpeg uses 0 for an unknown duration, so 0 becomes an invalid time and not a sample
            // of no length.
            location.duration = toMediaTime(packet->duration > 0 ? packet->duration : AV_NOPTS_VALUE, timeBase);
            location.isKeyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            tables[track->second]->samples.push_back(location);
        }
        av_packet_unref(packet.get());
    }
    return generator;
}

std::optional<SampleCursor> SampleBufferGenerator::makeSampleCursorAtFirstSampleInDecodeOrder(
    const AssetTrack& track) const {
    const auto found = m_tracks.find(track.trackID);
    // An empty table has to be turned away here: SampleCursor clamps its index to the size minus
    // one, which wraps around when the size is zero.
    if (found == m_tracks.end() || found->second.table->samples.empty())
        return std::nullopt;
    return SampleCursor(found->second.table, 0);
}

std::optional<SampleCursor> SampleBufferGenerator::makeSampleCursorAtLastSampleInDecodeOrder(
    const AssetTrack& track) const {
    const auto found = m_tracks.find(track.trackID);
    if (found == m_tracks.end() || found->second.table->samples.empty())
        return std::nullopt;
    return SampleCursor(found->second.table, found->second.table->samples.size() - 1);
}

std::optional<VideoFormatDescription> SampleBufferGenerator::formatDescription(const AssetTrack& track) const {
    const auto found = m_tracks.find(track.trackID);
    if (found == m_tracks.end())
        return std::nullopt;
    // Empty for an audio track too, since create fills the description for video tracks alone.
    return found->second.description;
}

Result<SampleBufferRef> SampleBufferGenerator::createSampleBufferForRequest(const SampleBufferRequest& request) const {
    if (!m_tracks.count(request.startCursor.trackID()))
        return Error::make(ErrorKind::InvalidInput, "sample buffer generator: the cursor is on another movie's track");
    const SampleLocation& location = request.startCursor.currentSample();
    auto data = std::make_shared<EncodedData>();
    data->isKeyFrame = location.isKeyFrame;
    data->bytes.resize(size_t(location.size));
    // Checked again because the file is reopened by its path and may have been replaced since the
    // tables were built.
    if (Status regular = requireRegularFile(m_path); !regular.ok())
        return regular.error();
    std::ifstream file(m_path, std::ios::binary);
    // A read that comes up short sets the stream's fail state, so a truncated file gives an error
    // and not a half-filled sample.
    if (!file || !file.seekg(location.offset) ||
        !file.read(reinterpret_cast<char*>(data->bytes.data()), std::streamsize(location.size)))
        return Error::make(ErrorKind::Io, "The movie " + m_path + " could not be read at its sample");
    SampleTiming timing;
    timing.presentationTimeStamp = location.presentationTimeStamp;
    timing.decodeTimeStamp = location.decodeTimeStamp;
    timing.duration = location.duration;
    return SampleBuffer::makeWithEncoded(std::move(data), timing);
}

}  // namespace lumo
