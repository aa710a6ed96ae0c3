#pragma once

#include "codec/DecodedPictureConverter.h"
#include "codec/VideoFormatDescription.h"
#include "media/Error.h"
#include "media/MediaTime.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"
#include "movie/FFmpegHandles.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumo {

// How a decompression session is set up.
struct DecompressionSettings {
    PixelFormat pixelFormat = PixelFormat::BGRA32;  // the only format offered
    // For a two-view (MV-HEVC) stream, the layers wanted: any id asks for
    // every view, handed out together as a tagged group. Empty: the base view.
    std::vector<int64_t> requestedLayerIds;
    bool enableHardwareAcceleratedDecoder = false;  // taken where the stack has one; ours decodes in software
    bool generatePerFrameHDRDisplayMetadata = false;  // the frames' colour tags always travel with them
};

// One decoded frame: the picture (for a two-view session, the view with the
// lowest id) and, when views were asked for, every view tagged with its id
// and eye, ordered by id.
struct DecodedFrame {
    PixelBufferRef imageBuffer;
    TaggedBufferGroup taggedBufferGroup;
    MediaTime presentationTimeStamp = MediaTime::invalid();
};

// Decodes compressed video samples (SampleBuffer::Kind::Encoded) to pictures
// on the caller's thread. A frame comes out once the decoder has it, which,
// for streams that reorder frames, may be a few samples after its own; the
// handler is called for each frame that is ready, and finishDelayedFrames
// hands out the rest at the end.
class DecompressionSession {
public:
    // status 0 and a frame, or a non-zero status (an FFmpeg error number) and nothing.
    using OutputHandler = std::function<void(int status, const std::optional<DecodedFrame>& frame)>;

    // Fails (Unsupported or Codec) when the codec is unknown, no decoder can
    // take the description, or the layers asked for cannot be had.
    static Result<std::unique_ptr<DecompressionSession>> create(const VideoFormatDescription& description,
                                                                DecompressionSettings settings);
    ~DecompressionSession();
    DecompressionSession(const DecompressionSession&) = delete;
    DecompressionSession& operator=(const DecompressionSession&) = delete;

    // The layers wanted from now on (takes effect at the next key frame).
    Status setRequestedLayerIds(std::vector<int64_t> layerIds);
    const DecompressionSettings& settings() const { return m_settings; }

    // Submits one sample. A sample that is not compressed video, or that the
    // decoder refuses, is an error (and no handler call); a frame that fails
    // to come out is reported to the handler.
    Status decodeFrame(const SampleBufferRef& sample, const OutputHandler& handler);
    // Drains the frames still held back; the session then starts afresh.
    Status finishDelayedFrames(const OutputHandler& handler);

private:
    DecompressionSession(DecompressionSettings settings, std::string subject);
    Status openDecoder(const VideoFormatDescription& description);
    void receiveFrames(const OutputHandler& handler);
    void emitPending(const OutputHandler& handler);
    MediaTime toMediaTime(int64_t ticks) const;

    DecompressionSettings m_settings;
    CodecContextPtr m_decoder;
    PacketPtr m_packet;
    FramePtr m_frame;
    DecodedPictureConverter m_pictures;
    // Frame times are counted on the time scale of the first sample's time.
    int32_t m_timescale = 1000000;
    bool m_timescaleChosen = false;
    int m_expectedViews = 1;
    std::optional<DecodedFrame> m_pending;
    int64_t m_pendingTicks = 0;
};

}  // namespace lumo
