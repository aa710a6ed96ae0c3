/*
 * Encodes pixel buffers to H.264 or HEVC samples through libavcodec. create checks the settings,
 * opens the encoder and keeps its stream headers; encode then scales each picture into one reused
 * YUV 4:2:0 frame, sends it and returns whatever packets are ready, and flush drains the rest.
 * Times are counted in ticks of 1 / kTicksPerSecond throughout, and they must grow from frame to
 * frame. No frame is accepted once flush has been called.
 */
#include "codec/VideoCompressor.h"
#include "movie/FFmpegPixelFormats.h"

#include "codec/EncoderMemoryBudget.h"

#include "movie/FFmpegError.h"
#include "movie/FFmpegHandles.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <map>

namespace lumo {

namespace {

constexpr int kTicksPerSecond = VideoCompressor::kTicksPerSecond;

// Which libavcodec encoder makes each codec.
struct EncoderChoice {
    VideoCodecType codec;
    const char* encoderName;
};

// A codec without an entry here gets no encoder name, and create answers with an encoder-not-found
// error.
constexpr EncoderChoice kEncoders[] = {
    {VideoCodecType::H264, "libx264"},
    {VideoCodecType::HEVC, "libx265"},
};





}  // namespace

// The FFmpeg objects and the state that lasts between frames. The three scaler fields record which
// source size and format the scaler was built for, so encode can tell when it has to be rebuilt.
struct VideoCompressor::Codec {
    CodecContextPtr context;
    FramePtr frame;
    PacketPtr packet;
    ScalerPtr scaler;
    int scalerWidth = 0;
    int scalerHeight = 0;
    AVPixelFormat scalerFormat = AV_PIX_FMT_NONE;
    // Holds an entry for each frame sent whose packet has not come out yet; receivePackets removes
    // it.
    std::map<int64_t, int64_t> durations;  // by pts, in ticks
    // Starts at the lowest value so that a first frame with a zero or negative time is accepted.
    int64_t lastPts = INT64_MIN;
};

Result<std::unique_ptr<VideoCompressor>> VideoCompressor::create(const VideoCompressorSettings& settings) {
    // Sizes must be even because 4:2:0 chroma has half the width and half the height of the luma.
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2 ||
        settings.width > 8192 || settings.height > 8192)
        return Error::make(ErrorKind::InvalidInput, "video encoder: unsupported size " + std::to_string(settings.width) +
                                                        "x" + std::to_string(settings.height));
    // The frame rate is later a divisor for the default frame duration, so zero must not get
    // through. A bit rate of 0 is valid and means that none is set.
    if (settings.averageBitRate < 0 || settings.framesPerSecond <= 0 || settings.framesPerSecond > 1000)
        return Error::make(ErrorKind::InvalidInput, "video encoder: bit rate or frame rate out of range");
    const char* encoderName = nullptr;
    for (const EncoderChoice& choice : kEncoders)
        if (choice.codec == settings.codec)
            encoderName = choice.encoderName;
    // Is also null when the linked libavcodec was built without that encoder, so both cases end in
    // the same error.
    const AVCodec* encoder = encoderName ? avcodec_find_encoder_by_name(encoderName) : nullptr;
    if (!encoder)
        return makeFFmpegError(AVERROR_ENCODER_NOT_FOUND, "avcodec_find_encoder_by_name",
                               encoderName ? encoderName : "no codec");
    if (Status room = EncoderMemoryBudget::check(settings.width, settings.height, 1, settings.preset == "ultrafast");
        !room.ok())
        return room.error();

    std::unique_ptr<VideoCompressor> compressor(new VideoCompressor(settings));
    Codec& codec = *compressor->m_codec;
    codec.context.reset(avcodec_alloc_context3(encoder));
    codec.frame = makeFrame();
    codec.packet = makePacket();
    if (!codec.context || !codec.frame || !codec.packet)
        return makeFFmpegError(AVERROR(ENOMEM), "avcodec_alloc_context3", encoderName);
    AVCodecContext* context = codec.context.get();
    context->width = settings.width;
    context->height = settings.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // One unit of a pts is one tick, so encode can store converted times directly. The frame rate
    // below is only the nominal one; frames may be spaced unevenly.
    context->time_base = AVRational{1, kTicksPerSecond};
    context->framerate = AVRational{settings.framesPerSecond, 1};
    context->color_primaries = toAVPrimaries(settings.color.primaries);
    context->color_trc = toAVTransfer(settings.color.transfer);
    context->colorspace = toAVMatrix(settings.color.matrix);
    context->color_range = AVCOL_RANGE_MPEG;
    // Makes the encoder put its parameter sets into extradata instead of repeating them in the
    // stream. The check after avcodec_open2 depends on it.
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Zero lets the encoder choose the number of threads.
    context->thread_count = 0;
    // A bit rate takes precedence over the constant rate factor. With neither set, the encoder
    // keeps its own default rate control.
    if (settings.averageBitRate > 0)
        context->bit_rate = settings.averageBitRate;
    else if (settings.constantRateFactor > 0)
        av_opt_set_double(context->priv_data, "crf", settings.constantRateFactor, 0);
    if (!settings.preset.empty())
        av_opt_set(context->priv_data, "preset", settings.preset.c_str(), 0);
    // The encoders' own console chatter stays out of our log: warnings only.
    // No B-frames: samples go out in presentation order, so every packet has
    // dts == pts (reordered timestamps from a flush of very short inputs
    // came out in an order the muxer refuses).
    context->max_b_frames = 0;
    std::string keyFrames;
    // An interval of 30 adds ":keyint=30". An interval of 1 makes every picture a key frame, so
    // lookahead and scene-cut detection, which have nothing left to decide, are turned off. Zero
    // or less leaves the encoder's own interval.
    if (settings.maxKeyFrameInterval > 0) {
        context->gop_size = settings.maxKeyFrameInterval;
        keyFrames = ":keyint=" + std::to_string(settings.maxKeyFrameInterval) +
                    (settings.maxKeyFrameInterval == 1 ? ":min-keyint=1:rc-lookahead=0:scenecut=0" : "");
    }
    // Each library takes its parameter string under its own option name and has its own way of
    // setting the log level. These options must be set before avcodec_open2, which reads them.
    if (settings.codec == VideoCodecType::HEVC)
        av_opt_set(context->priv_data, "x265-params", ("log-level=warning:bframes=0" + keyFrames).c_str(), 0);
    else
        av_opt_set(context->priv_data, "x264-params", ("log=1:bframes=0" + keyFrames).c_str(), 0);
    int result = avcodec_open2(context, encoder, nullptr);
    if (result < 0)
        return makeFFmpegError(result, "avcodec_open2", encoderName);
    if (context->extradata_size <= 0)
        return Error::make(ErrorKind::Codec, std::string("video encoder: ") + encoderName + " gave no stream headers");
    // Copied because the extradata belongs to the context and is freed with it.
    compressor->m_parameterSets.assign(context->extradata, context->extradata + context->extradata_size);

    AVFrame* frame = codec.frame.get();
    frame->format = context->pix_fmt;
    frame->width = settings.width;
    frame->height = settings.height;
    frame->color_primaries = context->color_primaries;
    frame->color_trc = context->color_trc;
    frame->colorspace = context->colorspace;
    frame->color_range = AVCOL_RANGE_MPEG;
    // Allocates the planes from the format and size set above, so those must come first. An
    // alignment of 0 lets FFmpeg choose one that suits the CPU.
    result = av_frame_get_buffer(frame, 0);
    if (result < 0)
        return makeFFmpegError(result, "av_frame_get_buffer", encoderName);
    return compressor;
}

// Makes only an empty Codec; the encoder itself is opened by create, which hands the object out
// only once every step has succeeded.
VideoCompressor::VideoCompressor(const VideoCompressorSettings& settings)
    : m_settings(settings), m_codec(std::make_unique<Codec>()) {}

// Defaulted here, below the definition of Codec, because a unique_ptr can delete only a complete
// type.
VideoCompressor::~VideoCompressor() = default;

Result<std::vector<SampleBufferRef>> VideoCompressor::encode(const PixelBuffer& source, MediaTime presentationTime,
                                                             MediaTime duration) {
    if (m_flushed)
        return Error::make(ErrorKind::InvalidInput, "video encoder: frame after the end of the stream");
    if (!presentationTime.isNumeric())
        return Error::make(ErrorKind::InvalidInput, "video encoder: frame without a time");
    // The comparison is made in ticks, after conversion, so two different times that fall on the
    // same tick count as equal and the second is refused.
    const int64_t pts = presentationTime.convertScale(kTicksPerSecond).value;
    if (pts <= m_codec->lastPts)
        return Error::make(ErrorKind::InvalidInput, "video encoder: frame times must grow");
    const AVPixelFormat format = toAVPixelFormat(source.format());
    if (format == AV_PIX_FMT_NONE)
        return Error::make(ErrorKind::InvalidInput, "video encoder: unsupported pixel format");
    if (Status room = EncoderMemoryBudget::checkFrame(m_framesHanded, m_settings.width, m_settings.height, 1,
                                                      m_settings.preset == "ultrafast");
        !room.ok())
        return room.error();
    // Counted only once the budget check has passed, so a refused frame does not use up a number.
    ++m_framesHanded;

    Codec& codec = *m_codec;
    AVFrame* frame = codec.frame.get();
    // The encoder may still hold the last picture: write into a buffer of our own.
    int result = av_frame_make_writable(frame);
    if (result < 0)
        return makeFFmpegError(result, "av_frame_make_writable", "the video encoder");
    // Frames of the same size and format share one scaler. A failed rebuild leaves it null, which
    // makes the next call try again.
    if (!codec.scaler || codec.scalerWidth != source.width() || codec.scalerHeight != source.height() ||
        codec.scalerFormat != format) {
        codec.scaler.reset(sws_getContext(source.width(), source.height(), format, m_settings.width, m_settings.height,
                                          AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
        codec.scalerWidth = source.width();
        codec.scalerHeight = source.height();
        codec.scalerFormat = format;
        if (!codec.scaler)
            return makeFFmpegError(AVERROR(EINVAL), "sws_getContext", "the video encoder");
    }
    // The same table serves both sides: the source is taken to be in the matrix from the settings,
    // whatever its own attachments say, so only the range can change. BGRA enters as full range,
    // and the output is video range to match color_range.
    const int* table = sws_getCoefficients(m_settings.color.matrix == YCbCrMatrix::BT2020 ? SWS_CS_BT2020 : SWS_CS_ITU709);
    const bool rgb = source.format() == PixelFormat::BGRA32;
    sws_setColorspaceDetails(codec.scaler.get(), table, rgb ? 1 : 0, table, 0, 0, 1 << 16, 1 << 16);
    // BGRA has a single plane, and the biplanar formats add an interleaved chroma plane; the
    // unused entries stay null.
    const uint8_t* planes[4] = {source.data(0), source.planeCount() > 1 ? source.data(1) : nullptr, nullptr, nullptr};
    const int strides[4] = {int(source.bytesPerRow(0)), source.planeCount() > 1 ? int(source.bytesPerRow(1)) : 0, 0, 0};
    if (sws_scale(codec.scaler.get(), planes, strides, 0, source.height(), frame->data, frame->linesize) <= 0)
        return makeFFmpegError(AVERROR(EINVAL), "sws_scale", "the video encoder");

    frame->pts = pts;
    // Without a duration of its own a frame lasts one frame interval, so the
    // last frame of the movie is shown for its time too.
    frame->duration = duration.isNumeric() && duration > MediaTime::zero()
                          ? duration.convertScale(kTicksPerSecond).value
                          : kTicksPerSecond / m_settings.framesPerSecond;
    // Leaves the choice of picture type to the encoder.
    frame->pict_type = AV_PICTURE_TYPE_NONE;
    // Stored before sending, since the packet for this frame may already come out in the
    // receivePackets call below.
    codec.durations[pts] = frame->duration;
    // Errors above this point leave lastPts unchanged, so a frame with the same time can still be
    // offered again.
    codec.lastPts = pts;
    result = avcodec_send_frame(codec.context.get(), frame);
    if (result < 0)
        return makeFFmpegError(result, "avcodec_send_frame", "the video encoder");
    // Draining after each frame empties the encoder's output queue, so that it can take the next
    // frame without answering EAGAIN.
    return receivePackets();
}

// The null frame tells the encoder that the stream has ended, and it then gives out all the
// pictures it still holds. m_flushed is set before sending, so a second call returns an empty list
// even if the first one failed.
Result<std::vector<SampleBufferRef>> VideoCompressor::flush() {
    if (m_flushed)
        return std::vector<SampleBufferRef>{};
    m_flushed = true;
    const int result = avcodec_send_frame(m_codec->context.get(), nullptr);
    if (result < 0 && result != AVERROR_EOF)
        return makeFFmpegError(result, "avcodec_send_frame", "the video encoder");
    return receivePackets();
}

Result<std::vector<SampleBufferRef>> VideoCompressor::receivePackets() {
    std::vector<SampleBufferRef> samples;
    Codec& codec = *m_codec;
    AVPacket* packet = codec.packet.get();
    for (;;) {
        const int result = avcodec_receive_packet(codec.context.get(), packet);
        // EAGAIN means the encoder wants more input and EOF that it is fully drained. Both are
        // normal ends, and the list may be empty.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return samples;
        // An error discards the samples already gathered in this call.
        if (result < 0)
            return makeFFmpegError(result, "avcodec_receive_packet", "the video encoder");
        auto data = std::make_shared<EncodedData>();
        // The bytes are copied because the packet is reused on the next turn of the loop.
        data->bytes.assign(packet->data, packet->data + packet->size);
        data->isKeyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        SampleTiming timing;
        timing.presentationTimeStamp = MediaTime::make(packet->pts, kTicksPerSecond);
        timing.decodeTimeStamp =
            packet->dts != AV_NOPTS_VALUE ? MediaTime::make(packet->dts, kTicksPerSecond) : timing.presentationTimeStamp;
        int64_t duration = packet->duration;
        // The packet's own duration wins, and the stored one fills in when it is zero or missing.
        // The entry is erased either way, so the map does not grow with the length of the movie.
        if (auto found = codec.durations.find(packet->pts); found != codec.durations.end()) {
            if (duration <= 0)
                duration = found->second;
            codec.durations.erase(found);
        }
        timing.duration = duration > 0 ? MediaTime::make(duration, kTicksPerSecond) : MediaTime::invalid();
        // Resets the packet's fields too, so the data, flags and times must all have been read by
        // now.
        av_packet_unref(packet);
        samples.push_back(SampleBuffer::makeWithEncoded(std::move(data), timing));
    }
}

}  // namespace lumo
