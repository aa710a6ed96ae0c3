#pragma once

#include "movie/Asset.h"
#include "movie/AssetReader.h"
#include "media/Error.h"
#include "media/Geometry.h"
#include "stage/MetalHandle.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "codec/PixelTransferSession.h"
#include "media/SampleBuffer.h"
#include "dispatch/SerialQueue.h"
#include "video/VideoDecodeDelegate.h"
#include "facade/VideoSetting.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace lumo {

class FramePipeline;

// Converts one movie from one 3D layout to another: two-view MV-HEVC, half
// or full side by side, half or full over-under. It reads the source,
// rebuilds every frame for the target layout (eye views passed through,
// cropped out of a packed frame, or merged into one) and feeds the MV-HEVC
// writer (two-view targets) or the packed writer, which it gets from its
// delegate; the source's sound goes along.
//
// The caller hears everything through one handler: progress (nothing, p)
// on the conversion's video queue, p growing from 0, then exactly one
// outcome: (nothing, 1) once the movie is complete, or (error, 0). Errors:
// the reader's own (an unreadable or truncated source), 985 (no video
// track), 984 (the writer could not start), 979 (the writer failed, a full
// disk among the causes), 988 (cancelled), 980 (the stereo stamp failed).
// A conversion that does not succeed leaves no file at the output path.
class VideoDecode : public std::enable_shared_from_this<VideoDecode> {
public:
    using Handler = std::function<void(std::optional<Error> error, double progress)>;
    using ExtractCompletion = std::function<void(PixelBufferRef leftBuffer, PixelBufferRef rightBuffer,
                                                 SampleBufferRef audioBuffer, bool finished, double seconds)>;

    VideoDecode();
    // Cancels a running conversion and waits for its queues.
    ~VideoDecode();
    VideoDecode(const VideoDecode&) = delete;
    VideoDecode& operator=(const VideoDecode&) = delete;

    // Not owned; must outlive every conversion it serves.
    void setDelegate(VideoDecodeDelegate* delegate);
    VideoDecodeDelegate* delegate() const;

    bool isMultiviewVideo() const { return m_isMultiviewVideo; }
    void setIsMultiviewVideo(bool isMultiviewVideo) { m_isMultiviewVideo = isMultiviewVideo; }
    bool isHDRVideo() const { return m_isHDRVideo; }
    // 0 until a conversion has set up its reader, then 1.
    int64_t state() const { return m_state; }
    AssetRef asset() const;
    std::shared_ptr<AssetReader> reader() const;
    std::shared_ptr<AssetReaderTrackOutput> videoOutput() const;
    std::shared_ptr<AssetReaderTrackOutput> audioOutput() const;

    // Starts a conversion and returns once its pulls are registered (or it
    // failed to start, which the handler has then heard). A conversion still
    // running is cancelled first.
    void convertVideoWithAsset(AssetRef asset, std::shared_ptr<VideoSetting> setting, Handler handler);
    // Stops the running conversion: its handler hears 988 once, on this thread.
    void cancelConvert();
    // Lets go of the last conversion's reader and outputs; a conversion
    // still running is cancelled first (988), never left to finish short.
    void clean();

    // --- The four roads, chosen by convertVideoWithAsset for the conversion it starts ---

    // Two-view to two-view: the eye buffers passed through; handleCode 6 swaps them.
    void convertReversedMultiviewVideoSetting(std::shared_ptr<VideoSetting> setting, Handler handler);
    // Two-view to packed: the eyes merged into the layout hsbsCode; isReversed swaps.
    void convertMultiviewVideoSetting(std::shared_ptr<VideoSetting> setting, Handler handler);
    // Packed (hsbsCode) to two-view: both eyes cropped out; isReversed swaps.
    void convertVideoSetting(std::shared_ptr<VideoSetting> setting, Size size, Handler handler);
    // Packed to packed: both eyes cropped out and merged again at the
    // setting's size; handleCode 9 swaps.
    void convertReversedVideoSetting(std::shared_ptr<VideoSetting> setting, Size size, Handler handler);

    // The finish of a conversion into the MV-HEVC writer, and into the packed writer.
    void convertMultiviewVideoCheck();
    void convertSideBySideVideoCheck();

    // --- Frame operations ---

    // One eye's crop of a packed frame, as the offset of its centre from the
    // frame's centre and its size: `inverse` picks the left (or top) half.
    static Rect processBufferRectWith(const PixelBufferRef& pixelBuffer, bool inverse, int64_t hsbsCode);
    // The crop `offsetRect` of `pixelBuffer` scaled into a new buffer from
    // `pool` (owned by the caller); null when that fails.
    static PixelBufferRef processBuffer(const PixelBufferRef& pixelBuffer, const PixelBufferPoolRef& pool,
                                        Rect offsetRect, PixelTransferSession& pixelTransferSession);
    // For an HDR source, copies the colour attachments of `fromBuffer` onto `pixelBuffer`.
    void handleIsHDRPixelBuffer(const PixelBufferRef& pixelBuffer, const PixelBufferRef& fromBuffer) const;
    // The video output settings: BGRA, and every view of a two-view track.
    static VideoOutputSettings readerVideoSetting(bool isMultiview);
    static AudioOutputSettings readerAudioSetting();

    // BGRA pools of the given size (minimum 3 buffers), and a buffer from one.
    static PixelBufferPoolRef createPixelBufferPool(int width, int height);
    static PixelBufferRef getPixelBufferFromPool(const PixelBufferPoolRef& pool);

    // Reads the last conversion's reader on "com.VideoDecode.queue": one
    // call per frame (left and right eye, or the picture and no right eye,
    // with an audio sample when there is one), then one with finished set.
    void extractVideoBufferWithCompletion(ExtractCompletion completion);

private:
    struct Conversion;
    enum class Road { Unset = 0, MultiviewToMultiview, MultiviewToPacked, PackedToMultiview, PackedToPacked };

    std::shared_ptr<Conversion> currentConversion() const;
    void startRoad(Road road, const std::shared_ptr<VideoSetting>& setting, Size size, const Handler& handler);
    void retire(const std::shared_ptr<Conversion>& conversion);
    std::shared_ptr<FramePipeline> makePipeline(const Conversion& conversion, int eyeWidth, int eyeHeight);
    // Whether the reader can pack both eyes into the target frame as it decodes them.
    static bool packsAsDecoded(const Conversion& conversion);
    void pullVideo(const std::shared_ptr<Conversion>& conversion);
    void pullAudio(const std::shared_ptr<Conversion>& conversion);
    void rebuildFrame(Conversion& conversion, const AssetReaderSample& sample);
    PixelBufferRef mergeEyes(const PixelBufferRef& first, const PixelBufferRef& second, MergeParameters parameters,
                             const VideoSetting& setting);
    void inputEnded(const std::shared_ptr<Conversion>& conversion);
    void finish(const std::shared_ptr<Conversion>& conversion);
    void conclude(const std::shared_ptr<Conversion>& conversion, std::optional<Error> writerError);

    MetalHandle& m_metalHandle;
    std::atomic<bool> m_isMultiviewVideo{false};
    std::atomic<bool> m_isHDRVideo{false};
    std::atomic<int64_t> m_state{0};
    std::atomic<VideoDecodeDelegate*> m_delegate{nullptr};

    mutable std::mutex m_mutex;  // the fields below
    AssetRef m_asset;
    std::shared_ptr<AssetReader> m_reader;
    std::shared_ptr<AssetReaderTrackOutput> m_videoOutput;
    std::shared_ptr<AssetReaderTrackOutput> m_audioOutput;
    std::shared_ptr<Conversion> m_conversion;

    // The conversion's writer queues and the extraction queue live as long
    // as the converter, so no queue is ever torn down from its own thread.
    std::unique_ptr<SerialQueue> m_dataQueue;
    std::unique_ptr<SerialQueue> m_videoQueue;
    std::unique_ptr<SerialQueue> m_audioQueue;
};

}  // namespace lumo
