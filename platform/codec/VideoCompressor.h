#pragma once

#include "media/Error.h"
#include "media/MediaTime.h"
#include "movie/MovieWriter.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumo {

struct VideoCompressorSettings {
    VideoCodecType codec = VideoCodecType::Unset;
    int width = 0;   // even
    int height = 0;  // even
    int64_t averageBitRate = 0;  // bits per second; 0: constant quality
    int constantRateFactor = 0;  // the quality without a bit rate (lower is better); 0: the encoder's default
    int framesPerSecond = 30;    // what rate control plans for
    std::string preset = "fast";  // the encoder's speed preset
    int maxKeyFrameInterval = 0;  // frames; 1: every frame a key frame; 0: the encoder's default
    VideoColorTags color{ColorPrimaries::BT709, TransferFunction::BT709, YCbCrMatrix::BT709};
};

// A single-view H.264 or HEVC encoder on libavcodec (libx264, libx265).
// Frames of any size and format are converted (BT.709, video range 4:2:0)
// and scaled to the encoder's size on the caller's thread; the compressed
// access units come back in decode order as Encoded Annex-B samples, ready
// for MovieWriter::appendVideo, with the parameter sets kept apart.
// One caller at a time.
class VideoCompressor {
public:
    // Frame times are kept in these ticks (rounded half away from zero).
    static constexpr int32_t kTicksPerSecond = 90000;

    // Unsupported when this build has no encoder for the codec, InvalidInput
    // for odd or out-of-range sizes, NoSpace when the process cannot give the
    // encoder the memory it needs (EncoderMemoryBudget), Codec when the
    // encoder refuses to open.
    static Result<std::unique_ptr<VideoCompressor>> create(const VideoCompressorSettings& settings);
    ~VideoCompressor();
    VideoCompressor(const VideoCompressor&) = delete;
    VideoCompressor& operator=(const VideoCompressor&) = delete;

    const VideoCompressorSettings& settings() const { return m_settings; }
    // The stream's parameter sets (VPS/SPS/PPS or SPS/PPS), Annex-B.
    const std::vector<uint8_t>& parameterSets() const { return m_parameterSets; }

    // Encodes one frame; returns the access units that became ready. An
    // invalid duration counts as one frame at the planned rate. NoSpace
    // while the encoder still grows and the process could not give it its
    // frame memory.
    Result<std::vector<SampleBufferRef>> encode(const PixelBuffer& frame, MediaTime presentationTime,
                                                MediaTime duration);
    // Drains the encoder's delayed frames; nothing more can be encoded after.
    Result<std::vector<SampleBufferRef>> flush();

private:
    struct Codec;
    explicit VideoCompressor(const VideoCompressorSettings& settings);
    Result<std::vector<SampleBufferRef>> receivePackets();

    VideoCompressorSettings m_settings;
    std::unique_ptr<Codec> m_codec;  // the encoder, its frame and packet, the converter
    std::vector<uint8_t> m_parameterSets;
    bool m_flushed = false;
    int64_t m_framesHanded = 0;
};

}  // namespace lumo
