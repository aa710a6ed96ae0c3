#pragma once

#include "media/Error.h"
#include "media/MediaTime.h"
#include "media/PixelBuffer.h"
#include "media/SampleBuffer.h"
#include "dispatch/SerialQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

struct x265_api;
struct x265_encoder;
struct x265_param;
struct SwsContext;

namespace lumo {

// The properties a compression session takes before it starts.
enum class CompressionProperty {
    Unset = 0,
    ProfileLevel,                   // std::string: "HEVC_Main_AutoLevel", "HEVC_Main10_AutoLevel"
    ColorPrimaries,                 // int64_t: ColorPrimaries
    TransferFunction,               // int64_t: TransferFunction
    YCbCrMatrix,                    // int64_t: YCbCrMatrix
    MVHEVCVideoLayerIDs,            // std::vector<int64_t>
    MVHEVCViewIDs,                  // std::vector<int64_t>
    MVHEVCLeftAndRightViewIDs,      // std::vector<int64_t>: {left view id, right view id}
    HeroEye,                        // int64_t: StereoView
    StereoCameraBaseline,           // int64_t: micrometres
    HorizontalDisparityAdjustment,  // int64_t: ten-thousandths of the width
    HasLeftStereoEyeView,           // bool
    HasRightStereoEyeView,          // bool
    ExpectedFrameRate,              // int64_t
    MaxKeyFrameInterval,            // int64_t
    AllowFrameReordering,           // bool
    RealTime,                       // bool
    AverageBitRate,                 // int64_t: bits per second
};

using CompressionPropertyValue = std::variant<bool, int64_t, std::string, std::vector<int64_t>>;

struct EncodeFrameOptions {
    bool forceKeyFrame = false;
};

// The stereo description a two-view session writes, for the movie's metadata.
struct StereoEncodingInfo {
    int64_t leftViewId = 0;
    int64_t rightViewId = 1;
    StereoView heroEye = StereoView::Unset;
    int64_t baselineMicrometers = 0;
    int64_t horizontalDisparityAdjustment = 0;
    bool hasLeftEye = false;
    bool hasRightEye = false;
};

// An HEVC encoder session on x265: single-view, or two-view MV-HEVC (8-bit
// Multiview Main) when it is given two video layers. Frames are converted to
// the encoder's input on the caller's thread (so the caller may reuse its
// buffers at once) and encoded on the session's own output thread, where
// each frame's handler is called with the compressed access unit.
class CompressionSession {
public:
    // status 0 on success; the sample is an Encoded Annex-B access unit.
    using OutputHandler = std::function<void(int status, SampleBufferRef sample)>;

    static Result<std::unique_ptr<CompressionSession>> create(int width, int height, PixelFormat sourcePixelFormat);
    ~CompressionSession();

    // Refuses values of the wrong type or out of range; none after prepare.
    Status setProperty(CompressionProperty property, CompressionPropertyValue value);
    std::optional<CompressionPropertyValue> property(CompressionProperty property) const;
    // Opens the encoder with the properties set so far; NoSpace when the
    // process cannot give it the memory it needs (EncoderMemoryBudget).
    Status prepareToEncodeFrames();

    // One multi-image frame: the buffer tagged with layer 0 and the one tagged
    // with layer 1 (two-view sessions), or a single buffer. NoSpace while the
    // encoder still grows and the process could not give it its frame memory.
    Status encodeMultiImageFrame(const TaggedBufferGroup& group, MediaTime presentationTime, MediaTime duration,
                                 EncodeFrameOptions options, OutputHandler handler);
    Status encodeFrame(const PixelBufferRef& buffer, MediaTime presentationTime, MediaTime duration,
                       EncodeFrameOptions options, OutputHandler handler);
    // Waits until every frame handed in has been encoded and delivered.
    Status completeFrames();
    void invalidate();

    bool isPrepared() const { return m_encoder != nullptr; }
    int layerCount() const { return m_layerCount; }
    // Annex-B VPS, SPS and PPS of every layer (available after prepare).
    const std::vector<uint8_t>& parameterSets() const { return m_parameterSets; }
    StereoEncodingInfo stereoInfo() const;
    // Frames the encoder failed on (each also reported to its handler).
    int failedFrameCount() const { return m_failedFrames; }

private:
    CompressionSession(int width, int height, PixelFormat sourcePixelFormat);
    struct Picture;
    Result<std::shared_ptr<Picture>> convert(const PixelBuffer& buffer) const;
    Status submit(std::vector<std::shared_ptr<Picture>> views, MediaTime presentationTime, MediaTime duration,
                  EncodeFrameOptions options, OutputHandler handler);
    void encodeOnOutputThread(std::vector<std::shared_ptr<Picture>> views, int64_t pts, bool forceKeyFrame);
    // A camera's frames (RealTime) take x265's quickest preset.
    bool takesFastestPreset() const;
    void encodeOne(std::vector<std::shared_ptr<Picture>> views, int64_t pts, bool forceKeyFrame);
    // The handler of the frame at `pts`, no longer pending; null when it is not.
    OutputHandler takePending(int64_t pts);
    void deliver(void* nals, uint32_t nalCount, const void* outputPicture);
    void collectParameterSets(void* nals, uint32_t nalCount);

    int m_width;
    int m_height;
    PixelFormat m_sourcePixelFormat;
    std::map<CompressionProperty, CompressionPropertyValue> m_properties;
    int m_layerCount = 1;
    std::atomic<int64_t> m_framesHanded{0};

    const x265_api* m_api = nullptr;
    x265_param* m_param = nullptr;
    x265_encoder* m_encoder = nullptr;
    std::vector<uint8_t> m_parameterSets;
    std::vector<uint8_t> m_headerSeis;  // the prefix SEI units among the headers
    mutable std::mutex m_converterMutex;
    mutable SwsContext* m_converter = nullptr;

    struct Pending {
        MediaTime presentationTime;
        MediaTime duration;
        OutputHandler handler;
    };
    std::mutex m_pendingMutex;
    std::map<int64_t, Pending> m_pending;  // by encoder pts (90 kHz ticks)
    std::atomic<int> m_failedFrames{0};
    std::unique_ptr<SerialQueue> m_outputQueue;
};

}  // namespace lumo
