/*
 * Decodes compressed video samples with FFmpeg on the calling thread and passes the pictures to a
 * callback as BGRA buffers. Each submitted sample is copied into one reusable packet and sent, and
 * then the pictures that are ready are drained before the call returns. Without requested layers a
 * picture goes straight to the handler. With them, pictures that share a timestamp collect in a
 * pending group, which goes out once it holds the expected number of views, when a picture of
 * another time arrives, or at the final drain. That drain must come last in a stream, because the
 * decoder and the group may both still hold pictures.
 */
#include "codec/DecompressionSession.h"

#include "movie/FFmpegError.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstring>

namespace lumo {

namespace {

constexpr const char* kSubject = "decompression session";

// Maps a sample entry code to a decoder id. AV_CODEC_ID_NONE is the refusal that openDecoder turns
// into an Unsupported error.
AVCodecID codecOf(const std::string& codecType) {
    if (codecType == "hvc1" || codecType == "hev1")
        return AV_CODEC_ID_HEVC;
    if (codecType == "avc1" || codecType == "avc3")
        return AV_CODEC_ID_H264;
    return AV_CODEC_ID_NONE;
}

}  // namespace

DecompressionSession::DecompressionSession(DecompressionSettings settings, std::string subject)
    : m_settings(std::move(settings)), m_pictures(std::move(subject)) {}

DecompressionSession::~DecompressionSession() = default;

Result<std::unique_ptr<DecompressionSession>> DecompressionSession::create(const VideoFormatDescription& description,
                                                                           DecompressionSettings settings) {
    if (settings.pixelFormat != PixelFormat::BGRA32)
        return Error::make(ErrorKind::Unsupported, "decompression session: frames come as BGRA only");
    // The constructor is private, so std::make_unique could not reach it. A session whose decoder
    // fails to open is destroyed here and never reaches the caller.
    std::unique_ptr<DecompressionSession> session(new DecompressionSession(std::move(settings), kSubject));
    if (const Status opened = session->openDecoder(description); !opened.ok())
        return opened.error();
    return session;
}

// Sets up the context completely before avcodec_open2, because the decoder reads its extradata and
// the view option while it opens.
Status DecompressionSession::openDecoder(const VideoFormatDescription& description) {
    const AVCodecID codecId = codecOf(description.codecType);
    if (codecId == AV_CODEC_ID_NONE)
        return Error::make(ErrorKind::Unsupported,
                           "decompression session: no decoder for \"" + description.codecType + "\"");
    const AVCodec* codec = avcodec_find_decoder(codecId);
    if (!codec)
        return makeFFmpegError(AVERROR_DECODER_NOT_FOUND, "avcodec_find_decoder", kSubject);
    m_decoder.reset(avcodec_alloc_context3(codec));
    m_packet = makePacket();
    m_frame = makeFrame();
    if (!m_decoder || !m_packet || !m_frame)
        return makeFFmpegError(AVERROR(ENOMEM), "avcodec_alloc_context3", kSubject);
    m_decoder->width = description.width;
    m_decoder->height = description.height;
    // Zero lets FFmpeg choose the thread count. With frame threading, pictures come out some
    // packets later than they went in.
    m_decoder->thread_count = 0;
    if (!description.configuration.empty()) {
        const size_t size = description.configuration.size();
        // The context frees extradata itself, so it must come from FFmpeg's allocator. The zeroed
        // padding is required because FFmpeg's bit readers may read past the end of the data.
        m_decoder->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!m_decoder->extradata)
            return makeFFmpegError(AVERROR(ENOMEM), "av_mallocz", kSubject);
        std::memcpy(m_decoder->extradata, description.configuration.data(), size);
        m_decoder->extradata_size = int(size);
    }
    // Only HEVC streams have layers; any other has its one picture.
    if (codecId != AV_CODEC_ID_HEVC)
        m_settings.requestedLayerIds.clear();
    if (!m_settings.requestedLayerIds.empty()) {
        // The single entry -1 asks for all views, whichever layer ids were requested. The search
        // flag lets the call find the option among the decoder's private ones.
        const int everyView[] = {-1};
        const int result =
            av_opt_set_array(m_decoder.get(), "view_ids", AV_OPT_SEARCH_CHILDREN, 0, 1, AV_OPT_TYPE_INT, everyView);
        if (result < 0)
            return makeFFmpegError(result, "av_opt_set_array(view_ids)", kSubject);
        // Only a starting value: receiveFrames replaces it as soon as the decoder reports how many
        // views the stream has.
        m_expectedViews = int(m_settings.requestedLayerIds.size());
    }
    const int result = avcodec_open2(m_decoder.get(), codec, nullptr);
    if (result < 0)
        return makeFFmpegError(result, "avcodec_open2", kSubject);
    return {};
}

// The ids serve as a count and as the switch to grouped output; the decoder is asked for every
// view in any case. Settings change only after the decoder accepts the option, so a failure leaves
// the session as it was.
Status DecompressionSession::setRequestedLayerIds(std::vector<int64_t> layerIds) {
    if (layerIds.empty())
        return Error::make(ErrorKind::InvalidInput, "decompression session: no layers asked for");
    if (m_decoder->codec_id != AV_CODEC_ID_HEVC)
        return Error::make(ErrorKind::Unsupported, "decompression session: only HEVC streams have layers");
    const int everyView[] = {-1};
    const int result =
        av_opt_set_array(m_decoder.get(), "view_ids", AV_OPT_SEARCH_CHILDREN, 0, 1, AV_OPT_TYPE_INT, everyView);
    if (result < 0)
        return makeFFmpegError(result, "av_opt_set_array(view_ids)", kSubject);
    // The size has to be read before the vector is moved away on the next line.
    m_expectedViews = int(layerIds.size());
    m_settings.requestedLayerIds = std::move(layerIds);
    return {};
}

MediaTime DecompressionSession::toMediaTime(int64_t ticks) const {
    return ticks == AV_NOPTS_VALUE ? MediaTime::invalid() : MediaTime::make(ticks, m_timescale);
}

// Sends one sample and drains what it releases. The handler may run zero, one or several times,
// and the pictures it gets may belong to earlier samples.
Status DecompressionSession::decodeFrame(const SampleBufferRef& sample, const OutputHandler& handler) {
    if (!sample || sample->kind() != SampleBuffer::Kind::Encoded || !sample->encodedData() ||
        sample->encodedData()->bytes.empty())
        return Error::make(ErrorKind::InvalidInput, "decompression session: not a compressed video sample");
    const MediaTime time = sample->presentationTimeStamp();
    // The scale is chosen once and then kept, since ticks still inside the decoder would be
    // misread under another one. If the first time is 0/30000, a later 300/600 is sent as 15000
    // ticks.
    if (!m_timescaleChosen && time.isNumeric() && time.timescale > 0) {
        m_timescale = time.timescale;
        m_timescaleChosen = true;
    }
    const std::vector<uint8_t>& bytes = sample->encodedData()->bytes;
    int result = av_new_packet(m_packet.get(), int(bytes.size()));
    if (result < 0)
        return makeFFmpegError(result, "av_new_packet", kSubject);
    std::memcpy(m_packet->data, bytes.data(), bytes.size());
    m_packet->pts = time.isNumeric() ? time.convertScale(m_timescale).value : AV_NOPTS_VALUE;
    const MediaTime decodeTime = sample->timing().decodeTimeStamp;
    m_packet->dts = decodeTime.isNumeric() ? decodeTime.convertScale(m_timescale).value : AV_NOPTS_VALUE;
    if (sample->encodedData()->isKeyFrame)
        m_packet->flags |= AV_PKT_FLAG_KEY;
    // The packet remains ours after sending, so it is released at once, on failure too, and is
    // empty for the next sample.
    result = avcodec_send_packet(m_decoder.get(), m_packet.get());
    av_packet_unref(m_packet.get());
    if (result < 0)
        return makeFFmpegError(result, "avcodec_send_packet", kSubject);
    receiveFrames(handler);
    return {};
}

Status DecompressionSession::finishDelayedFrames(const OutputHandler& handler) {
    // A null packet starts draining. AVERROR_EOF means that the decoder was already drained, which
    // is no failure here.
    const int result = avcodec_send_packet(m_decoder.get(), nullptr);
    if (result < 0 && result != AVERROR_EOF)
        return makeFFmpegError(result, "avcodec_send_packet", kSubject);
    receiveFrames(handler);
    // The last group may lack a view, and no picture of a later time will come to push it out.
    emitPending(handler);
    // Takes the decoder out of its drained state; without this it would refuse further packets.
    // The chosen time scale is kept.
    avcodec_flush_buffers(m_decoder.get());
    return {};
}

void DecompressionSession::receiveFrames(const OutputHandler& handler) {
    for (;;) {
        const int received = avcodec_receive_frame(m_decoder.get(), m_frame.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        if (received < 0) {
            // A decoding error goes to the handler and ends this drain, while decodeFrame still
            // returns success because the sample itself was accepted.
            if (handler)
                handler(received, std::nullopt);
            return;
        }
        const AVFrame& picture = *m_frame;
        const int64_t ticks =
            picture.best_effort_timestamp != AV_NOPTS_VALUE ? picture.best_effort_timestamp : picture.pts;
        auto converted = m_pictures.toBgra(picture);
        if (!converted.ok()) {
            av_frame_unref(m_frame.get());
            // A failed conversion loses only this picture. In a two-view stream its group stays
            // short and goes out at the next time or at the final drain.
            if (handler)
                handler(AVERROR(EINVAL), std::nullopt);
            continue;
        }
        if (m_settings.requestedLayerIds.empty()) {
            av_frame_unref(m_frame.get());
            if (handler)
                handler(0, DecodedFrame{converted.value(), {}, toMediaTime(ticks)});
            continue;
        }
        // The views of one time come one after the other: gather them.
        const int viewId = DecodedPictureConverter::viewIdOf(picture);
        // `picture` refers to m_frame, so the view id and eye must be read before the frame is
        // unreferenced below.
        const StereoView eye = m_pictures.eyeForView(viewId, picture, *m_decoder);
        if (const int available = DecodedPictureConverter::availableViewCount(*m_decoder); available > 0)
            m_expectedViews = available;
        av_frame_unref(m_frame.get());
        // A new time closes a short group. With two views expected, one picture at tick 0 followed
        // by one at tick 1001 sends out a group of one before the second group starts.
        if (m_pending && m_pendingTicks != ticks)
            emitPending(handler);
        if (!m_pending) {
            m_pending = DecodedFrame{nullptr, {}, toMediaTime(ticks)};
            m_pendingTicks = ticks;
        }
        m_pending->taggedBufferGroup.push_back(TaggedBuffer{viewId, eye, converted.value()});
        if (int(m_pending->taggedBufferGroup.size()) >= m_expectedViews)
            emitPending(handler);
    }
}

void DecompressionSession::emitPending(const OutputHandler& handler) {
    if (!m_pending)
        return;
    // The group is moved out and m_pending cleared before the handler runs, so the caller's code
    // never meets a half-delivered group.
    DecodedFrame frame = std::move(*m_pending);
    m_pending.reset();
    if (frame.taggedBufferGroup.empty())
        return;
    // This sorts the views by id, so it must precede taking the front one as the main picture.
    DecodedPictureConverter::completeGroup(frame.taggedBufferGroup);
    frame.imageBuffer = frame.taggedBufferGroup.front().buffer;
    if (handler)
        handler(0, frame);
}

}  // namespace lumo
