/*
 * Reads the tracks of a movie as timed samples, with a separate demuxer and decoder for each
 * output. startReading() opens a Pipeline per added output, and copyNextSampleBuffer() then pulls
 * from it: next() hands out ready samples, otherwise takes decoded frames, otherwise feeds the
 * decoder one more packet. Video frames leave as single pictures, groups of views or one packed
 * picture; audio is resampled and cut to the range. Reader and outputs meet in Shared, whose
 * status moves from Unknown to Reading and then to Completed, Failed or Cancelled. Outputs and the
 * time range must be set before startReading().
 */
#include "movie/AssetReader.h"

#include "codec/DecodedPictureConverter.h"
#include "dispatch/ProcessorCount.h"
#include "movie/FFmpegError.h"
#include "movie/FFmpegHandles.h"
#include "media/PixelBufferPool.h"
#include "media/RegularFile.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/stereo3d.h>
}

#include <algorithm>
#include <deque>
#include <limits>
#include <map>

namespace lumo {

// Doubles the axis along which the eyes are laid out, unless each eye is squeezed to half. For
// 1920 x 1080 eyes, side by side gives 3840 x 1080 and over-under 1920 x 2160; with `half`, or
// with no packing, the size stays 1920 x 1080.
PackedFrameSize packedFrameSize(int eyeWidth, int eyeHeight, ViewPacking packing, bool half) {
    const bool doubled = packing != ViewPacking::None && !half;
    return {eyeWidth * (doubled && packing == ViewPacking::SideBySide ? 2 : 1),
            eyeHeight * (doubled && packing == ViewPacking::OverUnder ? 2 : 1)};
}

// What the reader and its outputs share: the reader's status, which any
// output may end (a failure) and the reader may end (a cancel).
struct AssetReaderTrackOutput::Shared {
    // Where an output's m_mutex is needed as well, that one is taken first and this one second.
    // Reversing the order anywhere could deadlock with copyNextSampleBuffer().
    mutable std::mutex mutex;
    AssetReader::Status status = AssetReader::Status::Unknown;
    std::optional<Error> error;
    TimeRange timeRange;
    std::string path;
    int outputCount = 0;
    int endedCount = 0;

    bool isReading() const {
        std::lock_guard lock(mutex);
        return status == AssetReader::Status::Reading;
    }
    void fail(Error failure) {
        std::lock_guard lock(mutex);
        // The first ending stands: a failure reported after a cancel, a completion or another
        // failure changes neither the status nor the stored error.
        if (status != AssetReader::Status::Unknown && status != AssetReader::Status::Reading)
            return;
        status = AssetReader::Status::Failed;
        error = std::move(failure);
    }
    void outputEnded() {
        std::lock_guard lock(mutex);
        // The reader is complete once as many outputs have ended as were added, so one output that
        // is never read to its end keeps it in Reading. A cancelled or failed status is not
        // overwritten.
        ++endedCount;
        if (endedCount >= outputCount && status == AssetReader::Status::Reading)
            status = AssetReader::Status::Completed;
    }
};

namespace {

// Frame threads for a decoder that decodes every view of a two-view stream
// when the caller leaves it to us. Both views of a frame are decoded by one
// thread, the second after the first, and the next frame's views wait on
// both: beyond a few threads in flight they mostly wait on one another, and
// on a machine with many cores a decoder with one thread a core ran at about
// two thirds of the rate of one with four.
constexpr int kMostTwoViewDecoderThreads = 4;

// With 2 processors this gives 2 threads, with 16 it gives 4.
int twoViewDecoderThreads() {
    return std::min(availableProcessorCount(), kMostTwoViewDecoderThreads);
}

MediaTime toMediaTime(int64_t ticks, AVRational timeBase) {
    if (ticks == AV_NOPTS_VALUE || timeBase.den <= 0)
        return MediaTime::invalid();
    return MediaTime::make(ticks * timeBase.num, timeBase.den);
}

// Ticks of `timeBase` for a numeric media time (rounded down).
int64_t toTicks(const MediaTime& time, AVRational timeBase) {
    // Computes value * den / (timescale * num) with a wide intermediate, so large values do not
    // overflow on the way. 3/2 s in a time base of 1/90000 is 3 * 90000 / 2 = 135000 ticks; 1/3 s
    // in 1/100 is 33.
    return av_rescale_rnd(time.value, timeBase.den, int64_t(time.timescale) * timeBase.num, AV_ROUND_DOWN);
}

Error truncated(const std::string& path) {
    return Error::make(ErrorKind::InvalidInput, "The movie " + path + " ends before its last sample: it is truncated");
}

}  // namespace

// One output's own demuxer and decoder, and what it has decoded but not yet
// handed out.
struct AssetReaderTrackOutput::Pipeline {
    std::string path;
    InputFormatContextPtr input;
    AVStream* stream = nullptr;
    CodecContextPtr decoder;
    PacketPtr packet;
    FramePtr frame;
    // Set when the file has no more packets and the decoder has been told to flush. The decoder
    // may still hold frames at that point.
    bool demuxEnded = false;
    // No more decoding is wanted, because the decoder ran dry or the range's end was reached.
    // Samples already in `ready` are still handed out.
    bool finished = false;
    MediaTime rangeStart = MediaTime::zero();
    MediaTime rangeEnd = MediaTime::positiveInfinity();
    // Needed because one decoded frame can yield no sample, one, or two: a new time stamp can
    // release the old group and complete its own.
    std::deque<AssetReaderSample> ready;

    // Video.
    bool allViews = false;
    // A first guess from the track's description, replaced as soon as the decoder reports how many
    // views it has.
    int expectedViews = 1;
    std::optional<DecodedPictureConverter> pictures;
    PixelFormat pixelFormat = PixelFormat::BGRA32;
    // Views held as decoded until the frame's views are all in, then
    // converted straight into the packed picture.
    struct PendingView {
        int viewId = 0;
        StereoView eye = StereoView::Unset;
        FramePtr picture;
    };
    // The views of one presentation time. A group fills either `buffers` or `views`, depending on
    // whether the output packs, and `pts` decides which frames belong to it.
    struct PendingGroup {
        int64_t pts = 0;
        SampleTiming timing;
        TaggedBufferGroup buffers;
        std::vector<PendingView> views;  // when packing
    };
    std::optional<PendingGroup> pending;
    ViewPacking packing = ViewPacking::None;
    bool packsHalf = false;
    bool packsRightEyeFirst = false;
    PixelBufferPoolRef packedPool;

    // Audio.
    AudioOutputSettings audioSettings;
    ResamplerPtr resampler;
    // The position of the next resampled frame on the movie's time line. The minimum value means
    // that no audio frame has set it yet.
    int64_t nextSample = std::numeric_limits<int64_t>::min();  // at the output rate
    // Together with rangeEndSample a half-open range: the start sample goes out, the end sample
    // does not.
    int64_t rangeStartSample = 0;
    int64_t rangeEndSample = std::numeric_limits<int64_t>::max();

    lumo::Status open(const AssetTrack& track, const TimeRange& range, const VideoOutputSettings& video);
    Result<std::optional<AssetReaderSample>> next();

    lumo::Status readIntoDecoder();
    lumo::Status handleVideoFrame();
    lumo::Status handleAudioFrame();
    lumo::Status drainAudio();
    lumo::Status emitPending();
    lumo::Status emitPacked();
    Result<PixelBufferRef> pack(std::vector<PendingView>& views);
    void emitAudio(const std::vector<uint8_t>& bytes, int frames);
};

lumo::Status AssetReaderTrackOutput::Pipeline::open(const AssetTrack& track, const TimeRange& range,
                                                    const VideoOutputSettings& video) {
    if (lumo::Status regular = requireRegularFile(path); !regular.ok())
        return regular;
    AVFormatContext* raw = nullptr;
    int result = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (result < 0)
        return makeFFmpegError(result, "avformat_open_input", path);
    // Ownership passes here and not earlier, because avformat_open_input frees the context itself
    // when it fails.
    input.reset(raw);
    // Probing reads and may decode part of the file, so a video output skips it unless its
    // settings ask for it. Other tracks are always probed.
    if (track.mediaType != MediaType::Video || video.probesStream) {
        result = avformat_find_stream_info(input.get(), nullptr);
        if (result < 0)
            return makeFFmpegError(result, "avformat_find_stream_info", path);
    }
    // The track was described by an earlier opening of the file, so its index is checked again
    // against the streams found now.
    if (track.streamIndex < 0 || unsigned(track.streamIndex) >= input->nb_streams)
        return Error::make(ErrorKind::InvalidInput, "The movie " + path + " has no track " + std::to_string(track.trackID));
    stream = input->streams[track.streamIndex];
    // Lets the demuxer drop the other tracks' packets. readIntoDecoder() still checks the stream
    // index of what arrives.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = int(i) == track.streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    // Every sample the index lists must lie inside the file: a movie cut
    // short keeps its index (when the index comes first) but not the data.
    if (input->pb) {
        const int64_t fileSize = avio_size(input->pb);
        const int entries = avformat_index_get_entries_count(stream);
        // An unknown file size or an empty index skips the test. Otherwise the furthest sample end
        // decides: an entry at 9000 of 500 bytes needs 9500 bytes, so a file of 9200 is reported
        // as truncated before anything is decoded.
        if (fileSize > 0 && entries > 0) {
            int64_t end = 0;
            for (int i = 0; i < entries; ++i) {
                const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
                if (entry && entry->pos >= 0)
                    end = std::max(end, entry->pos + int64_t(entry->size));
            }
            if (end > fileSize)
                return truncated(path);
        }
    }

    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return makeFFmpegError(AVERROR_DECODER_NOT_FOUND, "avcodec_find_decoder", path);
    decoder.reset(avcodec_alloc_context3(codec));
    pictures.emplace(path);
    packet = makePacket();
    frame = makeFrame();
    if (!decoder || !packet || !frame)
        return makeFFmpegError(AVERROR(ENOMEM), "avcodec_alloc_context3", path);
    result = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (result < 0)
        return makeFFmpegError(result, "avcodec_parameters_to_context", path);
    // Tells the decoder the unit of the packets' time stamps, which are passed on in the stream's
    // own time base.
    decoder->pkt_timebase = stream->time_base;
    if (track.mediaType == MediaType::Video) {
        allViews = !video.videoLayerIds.empty() && stream->codecpar->codec_id == AV_CODEC_ID_HEVC;
        // The caller's count comes first, then the two-view limit. Zero leaves the number to
        // FFmpeg.
        decoder->thread_count = video.decoderThreadCount > 0 ? video.decoderThreadCount
                                : allViews                    ? twoViewDecoderThreads()
                                                              : 0;
        if (allViews) {
            // For FFmpeg's HEVC decoder -1 asks for all views; by default it outputs just the base
            // view. The option has to be set before avcodec_open2, as the decoder settles its
            // output then.
            const int everyView[] = {-1};
            result = av_opt_set_array(decoder.get(), "view_ids", AV_OPT_SEARCH_CHILDREN, 0, 1, AV_OPT_TYPE_INT,
                                      everyView);
            if (result < 0)
                return makeFFmpegError(result, "av_opt_set_array(view_ids)", path);
            expectedViews = track.hasMediaCharacteristic(MediaCharacteristic::ContainsStereoMultiviewVideo) ? 2 : 1;
            packing = video.viewPacking;
            packsHalf = video.packsHalf;
            packsRightEyeFirst = video.packsRightEyeFirst;
        }
    } else {
        decoder->thread_count = 1;
    }
    result = avcodec_open2(decoder.get(), codec, nullptr);
    if (result < 0)
        return makeFFmpegError(result, "avcodec_open2", path);

    // A start that is not numeric leaves the default of zero, and an end that is not numeric
    // leaves the range open.
    if (range.start.isNumeric())
        rangeStart = range.start;
    if (!range.isOpenEnded() && range.end().isNumeric())
        rangeEnd = range.end();
    if (track.mediaType == MediaType::Audio) {
        // The start is rounded down and the end up, so a sample that lies partly in the range is
        // kept. At 8000 Hz, 1/3 s falls at 2666.67: as a start it gives sample 2666, as an end
        // 2667.
        const int rate = int(audioSettings.sampleRate);
        rangeStartSample = rangeStart.convertScale(rate, RoundingMethod::TowardNegativeInfinity).value;
        if (rangeEnd.isNumeric())
            rangeEndSample = rangeEnd.convertScale(rate, RoundingMethod::TowardPositiveInfinity).value;
    }
    if (rangeStart > MediaTime::zero()) {
        const int64_t wanted = toTicks(rangeStart, stream->time_base);
        int64_t target = wanted;
        // The index holds decode times. With reordered frames a key frame
        // is decoded before frames shown ahead of it, so the key frame
        // found for the range's start may be shown after it: step back
        // until the first key frame read is shown no later than the start.
        for (int step = 0; step < 64 && track.mediaType == MediaType::Video; ++step) {
            result = av_seek_frame(input.get(), stream->index, target, AVSEEK_FLAG_BACKWARD);
            if (result < 0)
                return makeFFmpegError(result, "av_seek_frame", path);
            int64_t shown = AV_NOPTS_VALUE;
            int64_t decoded = AV_NOPTS_VALUE;
            // Reads up to the first packet of this track to learn its times, then lets it go.
            // Nothing reaches the decoder here, so it needs no flush between tries.
            while (av_read_frame(input.get(), packet.get()) >= 0) {
                const bool ours = packet->stream_index == stream->index;
                shown = packet->pts;
                decoded = packet->dts;
                av_packet_unref(packet.get());
                if (ours)
                    break;
                shown = decoded = AV_NOPTS_VALUE;
            }
            // Say the start is tick 100 and the key frame found has dts 96 and pts 104. It is
            // shown too late, so the next try seeks to 95 and may find one with dts 46 and pts 54,
            // which will do. A dts at or past the target means that stepping back gains nothing,
            // and missing times leave nothing to compare; both end the search.
            if (shown == AV_NOPTS_VALUE || decoded == AV_NOPTS_VALUE || shown <= wanted || decoded >= target)
                break;
            target = decoded - 1;
        }
        // Repeated even after a successful search, because the reads above have moved the demuxer
        // past the key frame that decoding must start with.
        result = av_seek_frame(input.get(), stream->index, target, AVSEEK_FLAG_BACKWARD);
        if (result < 0)
            return makeFFmpegError(result, "av_seek_frame", path);
    }
    return {};
}

// Sends one packet of this track to the decoder, passing over those of other tracks, or starts the
// flush at the end of the file. Once demuxEnded is set it does nothing, so the flush is sent a
// single time.
lumo::Status AssetReaderTrackOutput::Pipeline::readIntoDecoder() {
    if (demuxEnded)
        return {};
    for (;;) {
        const int result = av_read_frame(input.get(), packet.get());
        if (result == AVERROR_EOF) {
            demuxEnded = true;
            // A null packet puts the decoder into draining: it gives out the frames it held back
            // for reordering and then reports AVERROR_EOF, which next() waits for.
            const int flushed = avcodec_send_packet(decoder.get(), nullptr);
            if (flushed < 0 && flushed != AVERROR_EOF)
                return makeFFmpegError(flushed, "avcodec_send_packet", path);
            return {};
        }
        if (result < 0)
            return makeFFmpegError(result, "av_read_frame", path);
        if (packet->stream_index != stream->index) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            av_packet_unref(packet.get());
            return truncated(path);
        }
        // A full decoder is not expected here and would count as an error: next() calls this only
        // after avcodec_receive_frame has returned EAGAIN, which means it wants input.
        const int sent = avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (sent < 0)
            return makeFFmpegError(sent, "avcodec_send_packet", path);
        return {};
    }
}

// Each turn of the loop tries the cheapest source first: a ready sample, then a decoded frame,
// then a new packet. `ready` has to be looked at before `finished`, because the step that sets
// `finished` may also have queued the last samples. An empty optional is the normal end; an error
// is returned as such.
Result<std::optional<AssetReaderSample>> AssetReaderTrackOutput::Pipeline::next() {
    for (;;) {
        if (!ready.empty()) {
            AssetReaderSample sample = std::move(ready.front());
            ready.pop_front();
            return std::optional<AssetReaderSample>(std::move(sample));
        }
        if (finished)
            return std::optional<AssetReaderSample>();
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received == 0) {
            const lumo::Status handled = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? handleVideoFrame()
                                                                                              : handleAudioFrame();
            av_frame_unref(frame.get());
            if (!handled.ok())
                return handled.error();
            continue;
        }
        // The decoder is dry, but a group still short of a view, or the tail held in the
        // resampler, may remain. Both are queued here, and the next turn hands them out before
        // reporting the end.
        if (received == AVERROR_EOF) {
            finished = true;
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                if (const lumo::Status emitted = emitPending(); !emitted.ok())
                    return emitted.error();
            } else if (const lumo::Status drained = drainAudio(); !drained.ok()) {
                return drained.error();
            }
            continue;
        }
        if (received != AVERROR(EAGAIN))
            return makeFFmpegError(received, "avcodec_receive_frame", path);
        if (const lumo::Status read = readIntoDecoder(); !read.ok())
            return read.error();
    }
}

lumo::Status AssetReaderTrackOutput::Pipeline::handleVideoFrame() {
    const AVFrame& picture = *frame;
    const int64_t pts = picture.best_effort_timestamp != AV_NOPTS_VALUE ? picture.best_effort_timestamp : picture.pts;
    const MediaTime time = toMediaTime(pts, stream->time_base);
    // A frame without a usable time cannot be placed in the range or in a group, so it is passed
    // over without an error.
    if (!time.isNumeric())
        return {};
    // Decoders give frames in presentation order, so the first one at or past the end shows that
    // nothing later is wanted. The end itself is excluded, and the group collected so far still
    // goes out.
    if (rangeEnd.isNumeric() && time >= rangeEnd) {
        finished = true;
        return emitPending();
    }
    // Without a duration of its own, a frame gets the inverse of the average rate: 30000/1001
    // frames a second gives 1001/30000 s.
    MediaTime duration = toMediaTime(picture.duration > 0 ? picture.duration : AV_NOPTS_VALUE, stream->time_base);
    if (!duration.isNumeric() && stream->avg_frame_rate.num > 0)
        duration = MediaTime::make(stream->avg_frame_rate.den, stream->avg_frame_rate.num);
    const MediaTime end = duration.isNumeric() ? time + duration : time;
    // With a start of 1 s, a frame at 0.96 s lasting 0.04 s is dropped, while one at 0.98 s is
    // kept because it is still showing. The second test keeps a frame exactly at the start whose
    // duration is unknown, since its end equals its time.
    if (end <= rangeStart && !sameTime(time, rangeStart))
        return {};  // ends before the range

    SampleTiming timing;
    timing.presentationTimeStamp = time;
    timing.duration = duration;
    if (allViews && packing != ViewPacking::None) {
        const int viewId = DecodedPictureConverter::viewIdOf(picture);
        const StereoView eye = pictures->eyeForView(viewId, picture, *decoder);
        // A new time stamp means the previous frame will get no more views, so it goes out with
        // those it has.
        if (pending && pending->pts != pts) {
            if (const lumo::Status emitted = emitPacked(); !emitted.ok())
                return emitted;
        }
        if (!pending) {
            pending = PendingGroup{};
            pending->pts = pts;
            pending->timing = timing;
        }
        // next() unreferences `frame` after this call, so the group needs a reference of its own.
        // It shares the picture data rather than copying it.
        FramePtr held = makeFrame();
        if (!held || av_frame_ref(held.get(), &picture) < 0)
            return makeFFmpegError(AVERROR(ENOMEM), "av_frame_ref", path);
        pending->views.push_back(PendingView{viewId, eye, std::move(held)});
        // Updated before the count is compared, so a stream that turns out to have one view does
        // not hold back its frames waiting for a second.
        if (const int available = DecodedPictureConverter::availableViewCount(*decoder); available > 0)
            expectedViews = available;
        if (int(pending->views.size()) >= expectedViews)
            return emitPacked();
        return {};
    }
    auto converted = pictures->toPixelBuffer(picture, pixelFormat);
    if (!converted.ok())
        return converted.error();
    // Without view decoding a frame is a complete sample, so it skips the grouping and carries no
    // tagged buffers.
    if (!allViews) {
        ready.push_back(AssetReaderSample{SampleBuffer::makeWithImage(converted.value(), timing), {}});
        return {};
    }

    const int viewId = DecodedPictureConverter::viewIdOf(picture);
    const StereoView eye = pictures->eyeForView(viewId, picture, *decoder);
    // The same grouping as for packed output, except that the views are already converted and stay
    // separate pictures.
    if (pending && pending->pts != pts) {
        if (const lumo::Status emitted = emitPending(); !emitted.ok())
            return emitted;
    }
    if (!pending) {
        pending = PendingGroup{};
        pending->pts = pts;
        pending->timing = timing;
    }
    pending->buffers.push_back(TaggedBuffer{viewId, eye, converted.value()});
    if (const int available = DecodedPictureConverter::availableViewCount(*decoder); available > 0)
        expectedViews = available;
    if (int(pending->buffers.size()) >= expectedViews)
        return emitPending();
    return {};
}

lumo::Status AssetReaderTrackOutput::Pipeline::emitPacked() {
    if (!pending)
        return {};
    // The group is taken out and cleared before the packing, so a failure does not leave it behind
    // to be emitted again.
    std::vector<PendingView> views = std::move(pending->views);
    const SampleTiming timing = pending->timing;
    pending.reset();
    if (views.empty())
        return {};
    // pack() uses at most two views, and this count lets the receiver tell a packed pair from a
    // frame whose second view was missing.
    const int viewCount = std::min<int>(int(views.size()), 2);
    auto packed = pack(views);
    if (!packed.ok())
        return packed.error();
    ready.push_back(AssetReaderSample{SampleBuffer::makeWithImage(packed.value(), timing), {}, viewCount});
    return {};
}

Result<PixelBufferRef> AssetReaderTrackOutput::Pipeline::pack(std::vector<PendingView>& views) {
    // Views are ordered by id, whatever order they arrived in. The lowest id becomes `base`, which
    // sets the eye size and the attachments of the result.
    std::sort(views.begin(), views.end(), [](const PendingView& a, const PendingView& b) { return a.viewId < b.viewId; });
    const AVFrame& base = *views.front().picture;
    if (views.size() < 2) {
        // One view only: handed out as it is.
        auto single = pictures->toPixelBuffer(base, pixelFormat);
        return single;
    }
    // The eyes, named as a group of separate pictures names them.
    TaggedBufferGroup named{TaggedBuffer{views[0].viewId, views[0].eye, nullptr},
                            TaggedBuffer{views[1].viewId, views[1].eye, nullptr}};
    DecodedPictureConverter::completeGroup(named);
    const StereoView firstEye = packsRightEyeFirst ? StereoView::Right : StereoView::Left;
    // An index into the sorted views. If the first view is not the eye wanted in front, the second
    // is taken to be: with view 0 left, view 1 right and packsRightEyeFirst set, `first` is 1 and
    // view 0 fills the second half.
    const size_t first = named[0].eye == firstEye ? 0 : 1;
    const bool sideBySide = packing == ViewPacking::SideBySide;
    // For 1920 x 1080 eyes side by side, the full picture is 3840 wide with halves of 1920; the
    // half form is 1920 wide with halves of 960, so each eye is squeezed as it is converted.
    const auto [width, height] = packedFrameSize(base.width, base.height, packing, packsHalf);
    const int halfWidth = sideBySide ? width / 2 : width;
    const int halfHeight = sideBySide ? height : height / 2;
    // The pool is kept from frame to frame and made anew when the picture size or format changes,
    // as it can within a stream.
    if (!packedPool || packedPool->attributes().width != width || packedPool->attributes().height != height ||
        packedPool->attributes().pixelFormat != pixelFormat) {
        PixelBufferPool::Attributes attributes;
        attributes.pixelFormat = pixelFormat;
        attributes.width = width;
        attributes.height = height;
        attributes.minimumBufferCount = 3;
        auto created = PixelBufferPool::create(attributes);
        if (!created.ok())
            return created.error();
        packedPool = created.value();
    }
    auto buffer = packedPool->createPixelBuffer();
    if (!buffer.ok())
        return buffer.error();
    PixelBufferRef packed = buffer.value();
    // Left to right, top to bottom: what the scaler writes past one half is
    // then overwritten by the next.
    for (size_t index = 0; index < 2; ++index) {
        const AVFrame& view = *views[index == 0 ? first : 1 - first].picture;
        // The halves are laid out from the size of `base`, so a second view of another size is
        // refused rather than stretched to fit.
        if (view.width != base.width || view.height != base.height)
            return Error::make(ErrorKind::InvalidInput, "The views of a frame of " + path + " differ in size");
        const int x = sideBySide ? int(index) * halfWidth : 0;
        const int y = sideBySide ? 0 : int(index) * halfHeight;
        if (lumo::Status converted = pictures->convertInto(view, *packed, x, y, halfWidth, halfHeight); !converted.ok())
            return converted.error();
    }
    packed->attachments() = DecodedPictureConverter::attachmentsOf(base);
    return packed;
}

lumo::Status AssetReaderTrackOutput::Pipeline::emitPending() {
    if (!pending)
        return {};
    // Sends a packing group to its own path, so the callers that close a group at the range's or
    // stream's end need not know which kind it is.
    if (!pending->views.empty())
        return emitPacked();
    TaggedBufferGroup buffers = std::move(pending->buffers);
    const SampleTiming timing = pending->timing;
    pending.reset();
    if (buffers.empty())
        return {};
    // Done before the sample is built, because the group's first buffer after this call becomes
    // the sample's own image. The whole group travels beside it.
    DecodedPictureConverter::completeGroup(buffers);
    SampleBufferRef sample = SampleBuffer::makeWithImage(buffers[0].buffer, timing);
    ready.push_back(AssetReaderSample{std::move(sample), std::move(buffers)});
    return {};
}

void AssetReaderTrackOutput::Pipeline::emitAudio(const std::vector<uint8_t>& bytes, int frames) {
    const int rate = int(audioSettings.sampleRate);
    const int64_t first = nextSample;
    // Advances by the full block even if part or all of it is cut away, so the positions of later
    // blocks stay right.
    nextSample += frames;
    // Only what lies inside the range goes out.
    const int64_t from = std::max(first, rangeStartSample);
    const int64_t to = std::min(first + frames, rangeEndSample);
    // Reaching the end stops the decoding, even when this block still adds a last sample below.
    if (to >= rangeEndSample)
        finished = true;
    if (to <= from)
        return;
    auto audio = std::make_shared<AudioData>();
    audio->sampleFormat = audioSettings.sampleFormat;
    audio->channelCount = audioSettings.channelCount;
    audio->sampleRate = audioSettings.sampleRate;
    audio->frameCount = to - from;
    const size_t bytesPerFrame = audio->bytesPerFrame();
    // Skips the frames ahead of the range. A block of 1000 frames at 4000 with a range starting at
    // 4410 gives from = 4410 and to = 5000: 410 frames are skipped and 590 copied.
    const auto begin = bytes.begin() + ptrdiff_t(size_t(from - first) * bytesPerFrame);
    audio->bytes.assign(begin, begin + ptrdiff_t(size_t(to - from) * bytesPerFrame));
    SampleTiming timing;
    timing.presentationTimeStamp = MediaTime::make(from, rate);
    timing.duration = MediaTime::make(to - from, rate);
    ready.push_back(AssetReaderSample{SampleBuffer::makeWithAudio(std::move(audio), timing), {}});
}

lumo::Status AssetReaderTrackOutput::Pipeline::handleAudioFrame() {
    const AVFrame& sound = *frame;
    const int rate = int(audioSettings.sampleRate);
    const AVSampleFormat outputFormat =
        audioSettings.sampleFormat == AudioData::SampleFormat::Float32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    // Made from the first decoded frame, whose format, layout and rate are known for certain by
    // then. It is kept for the frames that follow.
    if (!resampler) {
        AVChannelLayout outputLayout{};
        av_channel_layout_default(&outputLayout, audioSettings.channelCount);
        SwrContext* context = nullptr;
        int result = swr_alloc_set_opts2(&context, &outputLayout, outputFormat, rate, &sound.ch_layout,
                                         AVSampleFormat(sound.format), sound.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outputLayout);
        // Handed over before the result is checked, so that the context is released on the error
        // path as well.
        resampler.reset(context);
        if (result >= 0)
            result = swr_init(context);
        if (result < 0)
            return makeFFmpegError(result, "swr_init", path);
    }
    // Only the first frame's time stamp is used; from then on emitAudio() counts samples. Rounding
    // each stamp to the output rate could leave gaps or overlaps of a sample between blocks.
    if (nextSample == std::numeric_limits<int64_t>::min()) {
        const int64_t pts = sound.best_effort_timestamp != AV_NOPTS_VALUE ? sound.best_effort_timestamp : sound.pts;
        nextSample = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, stream->time_base, AVRational{1, rate});
    }
    // An upper bound that includes what the resampler still holds from earlier frames. The true
    // count comes from swr_convert and may be smaller, even zero, so emitAudio() is given that and
    // not the buffer's size.
    const int capacity = swr_get_out_samples(resampler.get(), sound.nb_samples);
    if (capacity <= 0)
        return {};
    const size_t bytesPerFrame = size_t(audioSettings.channelCount) * size_t(av_get_bytes_per_sample(outputFormat));
    std::vector<uint8_t> bytes(size_t(capacity) * bytesPerFrame);
    // One plane is enough, because both output formats are interleaved.
    uint8_t* output[] = {bytes.data()};
    const int converted = swr_convert(resampler.get(), output, capacity, const_cast<const uint8_t**>(sound.extended_data),
                                      sound.nb_samples);
    if (converted < 0)
        return makeFFmpegError(converted, "swr_convert", path);
    if (converted > 0)
        emitAudio(bytes, converted);
    return {};
}

lumo::Status AssetReaderTrackOutput::Pipeline::drainAudio() {
    // No audio frame was decoded, so there is nothing to flush and no position to place it at.
    if (!resampler || nextSample == std::numeric_limits<int64_t>::min())
        return {};
    const int capacity = swr_get_out_samples(resampler.get(), 0);
    if (capacity <= 0)
        return {};
    const size_t bytesPerFrame = size_t(audioSettings.channelCount) *
                                 (audioSettings.sampleFormat == AudioData::SampleFormat::Float32 ? 4u : 2u);
    std::vector<uint8_t> bytes(size_t(capacity) * bytesPerFrame);
    uint8_t* output[] = {bytes.data()};
    // Null input makes the resampler give out the samples it delayed for its filter. Without this
    // the last few would be missing from the end of the track.
    const int converted = swr_convert(resampler.get(), output, capacity, nullptr, 0);
    if (converted < 0)
        return makeFFmpegError(converted, "swr_convert", path);
    if (converted > 0 && nextSample < rangeEndSample)
        emitAudio(bytes, converted);
    return {};
}

// --- AssetReaderTrackOutput --------------------------------------------------

std::shared_ptr<AssetReaderTrackOutput> AssetReaderTrackOutput::videoOutput(const AssetTrack& track,
                                                                            VideoOutputSettings settings) {
    // A refusal is a null pointer, not an error, so the caller must test the result before passing
    // it on.
    if (track.mediaType != MediaType::Video || settings.pixelFormat == PixelFormat::Unset)
        return nullptr;
    return std::shared_ptr<AssetReaderTrackOutput>(new AssetReaderTrackOutput(track, std::move(settings), {}));
}

std::shared_ptr<AssetReaderTrackOutput> AssetReaderTrackOutput::audioOutput(const AssetTrack& track,
                                                                            AudioOutputSettings settings) {
    const double rate = settings.sampleRate;
    // Written as !(rate >= 1000) so that NaN is refused too. The upper limit comes before the cast
    // to int, which keeps the cast in range; the cast then refuses fractions such as 44100.5,
    // because positions are counted at a whole rate.
    if (track.mediaType != MediaType::Audio || settings.channelCount < 1 || settings.channelCount > 8 || !(rate >= 1000) ||
        rate > 768000 || rate != double(int(rate)) || settings.sampleFormat == AudioData::SampleFormat::Unset)
        return nullptr;
    return std::shared_ptr<AssetReaderTrackOutput>(new AssetReaderTrackOutput(track, {}, settings));
}

AssetReaderTrackOutput::AssetReaderTrackOutput(AssetTrack track, VideoOutputSettings video, AudioOutputSettings audio)
    : m_track(std::move(track)), m_videoSettings(std::move(video)), m_audioSettings(audio) {}

AssetReaderTrackOutput::~AssetReaderTrackOutput() = default;

// Returns nothing for the end, a failure, a cancel and an output that is not being read; the
// reader's status tells them apart. The output's mutex is held while decoding, so calls from
// several threads take turns and receive the samples in order.
std::optional<AssetReaderSample> AssetReaderTrackOutput::copyNextSampleBuffer() {
    std::lock_guard lock(m_mutex);
    if (!m_shared || !m_pipeline || m_ended || !m_shared->isReading())
        return std::nullopt;
    auto next = m_pipeline->next();
    if (!next.ok()) {
        m_shared->fail(next.error());
        m_pipeline.reset();
        return std::nullopt;
    }
    if (!next.value()) {
        m_ended = true;
        m_pipeline.reset();  // closes the file
        m_shared->outputEnded();
        return std::nullopt;
    }
    // Decoding may have taken a while. If the reader was cancelled or another output failed
    // meanwhile, the finished sample is dropped.
    if (!m_shared->isReading())
        return std::nullopt;
    return std::move(next.value());
}

// --- AssetReader --------------------------------------------------------------

Result<std::shared_ptr<AssetReader>> AssetReader::assetReaderWithAsset(AssetRef asset) {
    if (!asset)
        return Error::make(ErrorKind::InvalidInput, "No asset to read");
    // Reads the description now, so a missing or unreadable movie is reported here with its own
    // error and not at startReading().
    if (lumo::Status loaded = asset->load(); !loaded.ok())
        return loaded.error();
    return std::shared_ptr<AssetReader>(new AssetReader(std::move(asset)));
}

AssetReader::AssetReader(AssetRef asset)
    : m_asset(std::move(asset)), m_shared(std::make_shared<AssetReaderTrackOutput::Shared>()) {
    m_shared->path = m_asset->path();
}

// Outputs hold Shared themselves and may outlive the reader. Cancelling makes their next
// copyNextSampleBuffer() return nothing; a status that has already ended stays as it is.
AssetReader::~AssetReader() {
    cancelReading();
}

void AssetReader::setTimeRange(TimeRange range) {
    std::lock_guard lock(m_shared->mutex);
    // Ignored without notice once reading has begun, since the pipelines have taken their copy of
    // the range.
    if (m_shared->status == Status::Unknown)
        m_shared->timeRange = range;
}

TimeRange AssetReader::timeRange() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->timeRange;
}

bool AssetReader::canAddOutput(const AssetReaderTrackOutput& output) const {
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->status != Status::Unknown)
            return false;
    }
    // An output belongs to one reader for good: m_shared is set when it is added and is not
    // cleared afterwards.
    if (output.m_shared)
        return false;
    // Number and stream index must both match, which catches a track taken from another movie that
    // happens to share the number.
    const auto track = m_asset->trackWithTrackID(output.track().trackID);
    return track && track->streamIndex == output.track().streamIndex;
}

lumo::Status AssetReader::addOutput(const std::shared_ptr<AssetReaderTrackOutput>& output) {
    if (!output || !canAddOutput(*output))
        return Error::make(ErrorKind::InvalidInput, "Cannot add this output to the reader of " + m_asset->path());
    std::lock_guard outputLock(output->m_mutex);
    std::lock_guard lock(m_shared->mutex);
    output->m_shared = m_shared;
    ++m_shared->outputCount;
    m_outputs.push_back(output);
    return {};
}

std::vector<std::shared_ptr<AssetReaderTrackOutput>> AssetReader::outputs() const {
    std::lock_guard lock(m_shared->mutex);
    return m_outputs;
}

bool AssetReader::startReading() {
    TimeRange range;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->status != Status::Unknown)
            return false;
        // Copied out so that the files are opened without the shared mutex; status() and
        // cancelReading() can answer meanwhile.
        range = m_shared->timeRange;
    }
    for (const auto& output : m_outputs) {
        std::lock_guard outputLock(output->m_mutex);
        auto pipeline = std::make_unique<AssetReaderTrackOutput::Pipeline>();
        pipeline->path = m_asset->path();
        pipeline->audioSettings = output->m_audioSettings;
        pipeline->pixelFormat = output->m_videoSettings.pixelFormat;
        const lumo::Status opened = pipeline->open(output->m_track, range, output->m_videoSettings);
        // One output that cannot be opened fails the whole reader. Pipelines opened before it stay
        // unused, because copyNextSampleBuffer() needs the Reading status.
        if (!opened.ok()) {
            std::lock_guard lock(m_shared->mutex);
            m_shared->status = Status::Failed;
            m_shared->error = opened.error();
            return false;
        }
        output->m_pipeline = std::move(pipeline);
    }
    std::lock_guard lock(m_shared->mutex);
    // A cancel may have arrived while the files were being opened. It wins, and reading does not
    // start.
    if (m_shared->status != Status::Unknown)
        return false;
    // With no outputs nobody would ever report an end, so the reader is complete at once.
    m_shared->status = m_shared->outputCount == 0 ? Status::Completed : Status::Reading;
    return true;
}

void AssetReader::cancelReading() {
    std::lock_guard lock(m_shared->mutex);
    // Marks the status and does not wait: an output in the middle of decoding notices at its next
    // check. A reader cancelled before it started can no longer be started.
    if (m_shared->status == Status::Unknown || m_shared->status == Status::Reading)
        m_shared->status = Status::Cancelled;
}

AssetReader::Status AssetReader::status() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->status;
}

std::optional<Error> AssetReader::error() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->error;
}

}  // namespace lumo
