/*
 * Decodes the first picture of a movie's best video stream and turns it into a small upright BGRA
 * image. firstFrame opens the file, checks the frame size, runs a decoder until one frame comes
 * out, and scales that frame in its stored orientation. Only then does rotate turn the small
 * result, so few pixels have to be moved. The quarter turns from the display matrix are needed
 * twice: to fit the upright picture into the limits, and for the final rotation.
 */
#include "movie/MovieThumbnailGenerator.h"

#include "movie/FFmpegError.h"
#include "movie/FFmpegHandles.h"
#include "movie/LocalMovieInput.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {

// Clockwise quarter turns that make the picture upright, from the stream's
// display matrix (0 to 3).
int quarterTurnsOf(const AVStream& stream) {
    // A display matrix is nine 32-bit integers, so shorter side data, like none at all, counts as
    // no rotation. A matrix that yields no finite angle does too.
    const AVPacketSideData* side = av_packet_side_data_get(stream.codecpar->coded_side_data,
                                                           stream.codecpar->nb_coded_side_data,
                                                           AV_PKT_DATA_DISPLAYMATRIX);
    if (!side || side->size < 9 * sizeof(int32_t))
        return 0;
    // av_display_rotation_get answers counter-clockwise degrees.
    const double degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(side->data));
    if (!std::isfinite(degrees))
        return 0;
    // Rounds to the nearest quarter turn and brings it into 0 to 3, since % keeps the sign in C++:
    // -90 degrees gives -1, then (-1 + 4) % 4 = 3.
    const long turns = std::lround(degrees / 90.0);
    return int(((turns % 4) + 4) % 4);
}

// `source` (w x h BGRA) turned clockwise by `turns` quarter turns.
MovieThumbnail rotate(const MovieThumbnail& source, int turns) {
    // Expects `source` to be tightly packed and `turns` to be 0 to 3. Pixels move as whole 32-bit
    // values, so the channel order stays as it is. With a 3 x 2 source and one turn the output is
    // 2 x 3, and the top left pixel (0, 0) lands at (2 - 1 - 0, 0) = (1, 0), the top right corner.
    if (turns == 0)
        return source;
    MovieThumbnail out;
    const bool swaps = turns % 2 == 1;
    out.width = swaps ? source.height : source.width;
    out.height = swaps ? source.width : source.height;
    out.bgra.resize(size_t(out.width) * size_t(out.height) * 4);
    const auto* in = reinterpret_cast<const uint32_t*>(source.bgra.data());
    auto* to = reinterpret_cast<uint32_t*>(out.bgra.data());
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            int nx = x;
            int ny = y;
            switch (turns) {
            case 1: nx = source.height - 1 - y; ny = x; break;
            case 2: nx = source.width - 1 - x; ny = source.height - 1 - y; break;
            case 3: nx = y; ny = source.width - 1 - x; break;
            default: break;
            }
            to[size_t(ny) * size_t(out.width) + size_t(nx)] = in[size_t(y) * size_t(source.width) + size_t(x)];
        }
    }
    return out;
}

}  // namespace

Result<MovieThumbnail> MovieThumbnailGenerator::firstFrame(const std::string& path, int maxWidth, int maxHeight) {
    if (maxWidth <= 0 || maxHeight <= 0)
        return Error::make(ErrorKind::InvalidInput, "A thumbnail needs a positive size");
    auto opened = LocalMovieInput::open(path, false);
    if (!opened.ok())
        return opened.error();
    InputFormatContextPtr input = std::move(opened.value());
    int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streamIndex >= 0 && input->streams[streamIndex]->codecpar->width <= 0) {
        // A container that does not describe its pictures: look into the samples.
        if (const int found = avformat_find_stream_info(input.get(), nullptr); found < 0)
            return makeFFmpegError(found, "avformat_find_stream_info", path);
        streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }
    if (streamIndex < 0)
        return Error::make(ErrorKind::InvalidInput, "No video track in " + path);
    AVStream& stream = *input->streams[streamIndex];
    const AVCodecParameters& parameters = *stream.codecpar;
    // The product is taken in 64 bits, because two large int dimensions could overflow before the
    // comparison.
    if (parameters.width <= 0 || parameters.height <= 0 ||
        int64_t(parameters.width) * parameters.height > kMaxDecodedPixels)
        return Error::make(ErrorKind::InvalidInput, "The video frame size of " + path + " is out of range (" +
                                                        std::to_string(parameters.width) + " x " +
                                                        std::to_string(parameters.height) + ")");
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (!codec)
        return Error::make(ErrorKind::Unsupported, "No decoder for the video of " + path);
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return Error::make(ErrorKind::Internal, "Out of memory");
    if (const int copied = avcodec_parameters_to_context(decoder.get(), &parameters); copied < 0)
        return makeFFmpegError(copied, "avcodec_parameters_to_context", path);
    decoder->max_pixels = kMaxDecodedPixels;  // the bitstream's own size is checked again by the decoder
    // One thread is enough for one picture; frame threading would take in further packets before
    // the first frame comes out.
    decoder->thread_count = 1;
    if (const int openedCodec = avcodec_open2(decoder.get(), codec, nullptr); openedCodec < 0)
        return makeFFmpegError(openedCodec, "avcodec_open2", path);
    // Lets the demuxer drop the packets of other streams. The loop below still checks the stream
    // index of what it reads.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = int(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    PacketPtr packet(av_packet_alloc());
    FramePtr frame = makeFrame();
    if (!packet || !frame)
        return Error::make(ErrorKind::Internal, "Out of memory");
    bool got = false;
    bool draining = false;
    // Asks the decoder for a frame first and feeds it only when it answers EAGAIN. A decoder that
    // reorders pictures may need several packets before the first one comes out.
    while (!got) {
        const int received = avcodec_receive_frame(decoder.get(), frame.get());
        if (received >= 0) {
            got = true;
            break;
        }
        if (received == AVERROR_EOF)
            break;
        if (received != AVERROR(EAGAIN))
            return makeFFmpegError(received, "avcodec_receive_frame", path);
        if (draining)
            break;
        const int read = av_read_frame(input.get(), packet.get());
        // The end of the file and a read error are treated alike: the null packet tells the
        // decoder that no more input follows, so it releases the frames it was holding back. A
        // short file can still give a picture this way.
        if (read < 0) {
            draining = true;
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN))
                return makeFFmpegError(sent, "avcodec_send_packet", path);
        } else {
            av_packet_unref(packet.get());
        }
    }
    if (!got)
        return Error::make(ErrorKind::Codec, "No video frame decodes in " + path);

    const int turns = quarterTurnsOf(stream);
    // The size asked for applies to the upright picture.
    const double uprightWidth = turns % 2 ? frame->height : frame->width;
    const double uprightHeight = turns % 2 ? frame->width : frame->height;
    // The 1.0 keeps small pictures at their size. A 1920 x 1080 frame with one turn is 1080 x 1920
    // upright; within 300 x 300 the scale is min(1, 0.278, 0.156) = 0.15625, which gives 169 x
    // 300. The max below keeps a very thin picture at least one pixel wide or high.
    const double scale = std::min({1.0, double(maxWidth) / uprightWidth, double(maxHeight) / uprightHeight});
    const int uprightOutWidth = std::max(1, int(std::lround(uprightWidth * scale)));
    const int uprightOutHeight = std::max(1, int(std::lround(uprightHeight * scale)));
    MovieThumbnail scaled;
    // The scaler works on the frame as stored, so the sides are swapped back for odd turns: 169 x
    // 300 upright is scaled as 300 x 169 and then rotated.
    scaled.width = turns % 2 ? uprightOutHeight : uprightOutWidth;
    scaled.height = turns % 2 ? uprightOutWidth : uprightOutHeight;
    scaled.bgra.resize(size_t(scaled.width) * size_t(scaled.height) * 4);
    ScalerPtr scaler(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), scaled.width,
                                    scaled.height, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler)
        return Error::make(ErrorKind::Unsupported, "Cannot scale the video frames of " + path);
    // BGRA is a packed format, so only the first plane and stride are used.
    uint8_t* planes[4] = {scaled.bgra.data(), nullptr, nullptr, nullptr};
    int strides[4] = {scaled.width * 4, 0, 0, 0};
    if (const int done = sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        done <= 0)
        return Error::make(ErrorKind::Codec, "Scaling the first frame of " + path + " failed");
    return rotate(scaled, turns);
}

}  // namespace lumo
