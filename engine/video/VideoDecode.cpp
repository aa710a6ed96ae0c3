/*
 * Converts a stereo movie between two-view and packed layouts: it reads an asset, swaps, joins or
 * splits the eyes, and feeds a writer together with the sound. convertVideoWithAsset opens the
 * reader and picks a road; startRoad then sizes the frame stage, starts the delegate's encoder and
 * hooks a pull to each writer input. Pictures and sound are pulled on separate queues, and the one
 * that ends last calls finish, which closes the movie and settles the outcome. The state of one
 * run lives in a Conversion, which the pulls and the writer's callback keep alive.
 */
#include "video/VideoDecode.h"

#include "video/HSBSEncode.h"
#include "stage/FrameCrop.h"
#include "stage/FrameJoin.h"
#include "video/FramePipeline.h"
#include "media/AllocatorPolicy.h"
#include "media/Log.h"
#include "facade/SpatialEngineError.h"
#include "boxes/StereoMarker.h"
#include "video/VideoEncode.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace lumo {

namespace {

// The audio the writers take from the reader: 16-bit linear PCM, stereo, 44.1 kHz.
constexpr int kReaderAudioChannels = 2;
constexpr double kReaderAudioSampleRate = 44100.0;

// Code 1 is side by side with halved eyes, 2 side by side with whole eyes, 3 over-under with
// halved eyes; other values fall through as over-under with whole eyes. Code 3, for instance,
// gives false here and true in isHalfLayout.
bool isSideBySide(int64_t hsbsCode) {
    return hsbsCode == 1 || hsbsCode == 2;
}

bool isHalfLayout(int64_t hsbsCode) {
    return hsbsCode == 1 || hsbsCode == 3;
}

// Finds the first picture tagged for the eye. A tag without a picture is passed over, so a
// non-null result can be dereferenced. The pointer aims into the group and lasts no longer than
// it.
const TaggedBuffer* bufferForEye(const TaggedBufferGroup& group, StereoView eye) {
    for (const TaggedBuffer& tagged : group)
        if (tagged.eye == eye && tagged.buffer)
            return &tagged;
    return nullptr;
}

// A failure is ignored: the file may already be gone, and the callers' outcome does not depend on
// it.
void removeFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace

// One conversion: what it reads, the writer it feeds, and its one outcome.
struct VideoDecode::Conversion {
    // Serves as the identity of the job too: startRoad compares this pointer with the setting it
    // is given and refuses another one.
    std::shared_ptr<VideoSetting> setting;
    AssetRef asset;
    // Stays in use beside a pipeline: the pipeline decodes pictures with a reader of its own,
    // while this one goes on supplying the sound.
    std::shared_ptr<AssetReader> reader;
    std::shared_ptr<AssetReaderTrackOutput> videoOutput;
    std::shared_ptr<AssetReaderTrackOutput> audioOutput;
    bool ownsOutput = false;  // the old file at the output path is gone; a failure removes ours

    // Set once on the engine queue when the road starts; a cancel on another
    // thread reads them under the mutex.
    std::mutex roadMutex;
    // Unset until startRoad claims the conversion; a second claim is refused.
    Road road = Road::Unset;
    std::shared_ptr<VideoEncode> videoEncode;
    std::shared_ptr<HSBSEncode> hsbsEncode;
    MovieWriterInputRef videoInput;
    MovieWriterInputRef audioInput;
    // Zero when the asset has no numeric duration; no progress is reported then.
    double durationSeconds = 0;
    MergeParameters merge;
    PixelBufferPoolRef pool;  // the cropping roads' eye buffers
    // Decoding and rebuilding in YCbCr on their own threads, ahead of the
    // encoder (set under roadMutex); null on the frame-by-frame road.
    std::shared_ptr<FramePipeline> pipeline;
    // Set on the two roads with a packed source and released when the pictures end; rebuildFrame
    // skips a packed picture without it.
    std::unique_ptr<PixelTransferSession> transfer;

    // pullVideo and pullAudio turn their flag on by exchange, so an input is taken off openInputs
    // once even if its block is called again.
    std::atomic<bool> videoEnded{false};
    std::atomic<bool> audioEnded{false};
    std::atomic<int> openInputs{2};
    // Lets one caller through finish, which can be reached from the last input, from a cancel and
    // from the two check methods.
    std::atomic<bool> finishing{false};

    // The handler, progress and outcome. Calls to the handler are made one
    // at a time; a handler may cancel from inside a call.
    std::recursive_mutex handlerMutex;
    // Emptied when the outcome is reported, which also lets go of what it captured.
    Handler handler;
    bool reported = false;
    double progress = 0;

    bool hasOutcome() {
        std::lock_guard lock(handlerMutex);
        return reported;
    }

    void reportProgress(double value) {
        std::lock_guard lock(handlerMutex);
        if (reported || !handler)
            return;
        // A time that is not finite counts as 0, and progress never runs backwards: after 4 s of a
        // 10 s movie gave 0.4, a frame at 3 s reports 0.4 again, not 0.3.
        value = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0);
        progress = std::max(progress, value);
        handler(std::nullopt, progress);
    }

    // The outcome, once: later calls return false and change nothing. A
    // failure removes whatever this conversion left at the output path.
    bool reportOutcome(std::optional<Error> error) {
        std::lock_guard lock(handlerMutex);
        if (reported)
            return false;
        // Set before the handler is called, so a handler that cancels from inside the outcome call
        // finds the outcome taken and is not called again.
        reported = true;
        if (error && ownsOutput && setting)
            removeFile(setting->path);
        Handler call = std::move(handler);
        handler = nullptr;
        if (call)
            call(error, error ? 0.0 : 1.0);
        return true;
    }

    bool writesPacked() const { return road == Road::MultiviewToPacked || road == Road::PackedToPacked; }
};

// Pictures and sound get a queue each, so that a pull waiting on one input does not hold up the
// other; the data queue serves extractVideoBufferWithCompletion. The frame stage is the shared
// instance, so its work buffers are not this object's alone.
VideoDecode::VideoDecode()
    : m_metalHandle(MetalHandle::sharedInstance()),
      m_dataQueue(std::make_unique<SerialQueue>("com.VideoDecode.queue")),
      m_videoQueue(std::make_unique<SerialQueue>("com.LumoSpatialEngine.videoQueue")),
      m_audioQueue(std::make_unique<SerialQueue>("com.LumoSpatialEngine.audioQueue")) {
    // Decoders open and close segment after segment: their freed frames
    // must go back to the system, not pile up in the heaps.
    AllocatorPolicy::mapLargeBlocksOnTheirOwn();
}

// Weak references to this object no longer lock by now, so pull blocks that are still queued do
// nothing when the queues run them out.
VideoDecode::~VideoDecode() {
    clean();
    // The queues run what they hold (pulls of a cancelled conversion stop at
    // once) and join before the members go.
    m_videoQueue.reset();
    m_audioQueue.reset();
    m_dataQueue.reset();
}

void VideoDecode::setDelegate(VideoDecodeDelegate* delegate) {
    m_delegate = delegate;
}

VideoDecodeDelegate* VideoDecode::delegate() const {
    return m_delegate;
}

AssetRef VideoDecode::asset() const {
    std::lock_guard lock(m_mutex);
    return m_asset;
}

std::shared_ptr<AssetReader> VideoDecode::reader() const {
    std::lock_guard lock(m_mutex);
    return m_reader;
}

std::shared_ptr<AssetReaderTrackOutput> VideoDecode::videoOutput() const {
    std::lock_guard lock(m_mutex);
    return m_videoOutput;
}

std::shared_ptr<AssetReaderTrackOutput> VideoDecode::audioOutput() const {
    std::lock_guard lock(m_mutex);
    return m_audioOutput;
}

// Hands out a shared pointer taken under the lock, so the caller keeps a live conversion even if
// another thread replaces or clears it meanwhile.
std::shared_ptr<VideoDecode::Conversion> VideoDecode::currentConversion() const {
    std::lock_guard lock(m_mutex);
    return m_conversion;
}

VideoOutputSettings VideoDecode::readerVideoSetting(bool isMultiview) {
    VideoOutputSettings settings;
    settings.pixelFormat = PixelFormat::BGRA32;
    // Both layers are asked for by id; the multiview roads look up a left and a right picture in
    // each sample and skip a sample that lacks one.
    if (isMultiview)
        settings.videoLayerIds = {0, 1};
    return settings;
}

AudioOutputSettings VideoDecode::readerAudioSetting() {
    AudioOutputSettings settings;
    settings.sampleFormat = AudioData::SampleFormat::Int16;
    settings.channelCount = kReaderAudioChannels;
    settings.sampleRate = kReaderAudioSampleRate;
    return settings;
}

// ---------------------------------------------------------------------------
// Start

void VideoDecode::convertVideoWithAsset(AssetRef asset, std::shared_ptr<VideoSetting> setting, Handler handler) {
    // The writers are about to be prepared again: a conversion still
    // running is stopped first, and its pulls are waited for.
    if (auto previous = currentConversion())
        retire(previous);

    auto conversion = std::make_shared<Conversion>();
    conversion->setting = setting;
    conversion->asset = asset;
    conversion->handler = std::move(handler);
    {
        // The reader and outputs of the last job are cleared together with the switch, so a start
        // that fails further down does not leave them visible through the accessors.
        std::lock_guard lock(m_mutex);
        m_conversion = conversion;
        m_asset = asset;
        m_reader.reset();
        m_videoOutput.reset();
        m_audioOutput.reset();
    }
    // From here on the early returns go through reportOutcome, which calls the handler once and
    // marks the conversion as settled, so that a later cancel or clean does not report it again.
    if (!setting) {
        conversion->reportOutcome(Error::make(ErrorKind::InvalidInput, "No setting for the conversion"));
        return;
    }

    auto created = AssetReader::assetReaderWithAsset(asset);
    if (!created.ok()) {
        logLine("Error creating asset reader: %s", created.error().description.c_str());
        conversion->reportOutcome(created.error());
        return;
    }
    std::shared_ptr<AssetReader> reader = created.value();
    conversion->reader = reader;
    {
        std::lock_guard lock(m_mutex);
        m_reader = reader;
    }

    const std::vector<AssetTrack> videoTracks = asset->tracksWithMediaType(MediaType::Video);
    if (videoTracks.empty()) {
        logLine("No video track found");
        conversion->reportOutcome(spatialEngineError(SpatialEngineErrorCode::noVideoTrack));
        return;
    }
    // The first video track is the one converted, and its characteristics decide both the road and
    // whether the YCbCr pipeline may be used.
    const AssetTrack& videoTrack = videoTracks.front();
    m_isMultiviewVideo = videoTrack.hasMediaCharacteristic(MediaCharacteristic::ContainsStereoMultiviewVideo);
    m_isHDRVideo = videoTrack.hasMediaCharacteristic(MediaCharacteristic::ContainsHDRVideo);

    auto videoOutput = AssetReaderTrackOutput::videoOutput(videoTrack, readerVideoSetting(m_isMultiviewVideo));
    if (!videoOutput || !reader->addOutput(videoOutput).ok()) {
        conversion->reportOutcome(Error::make(ErrorKind::Unsupported, "Cannot read the video of " + asset->path()));
        return;
    }
    conversion->videoOutput = videoOutput;
    const std::vector<AssetTrack> audioTracks = asset->tracksWithMediaType(MediaType::Audio);
    std::shared_ptr<AssetReaderTrackOutput> audioOutput;
    if (!audioTracks.empty()) {
        audioOutput = AssetReaderTrackOutput::audioOutput(audioTracks.front(), readerAudioSetting());
        // Sound that cannot be read does not stop the conversion: the output is dropped, and
        // pullAudio then closes the audio input without samples.
        if (audioOutput && !reader->addOutput(audioOutput).ok())
            audioOutput.reset();
    }
    conversion->audioOutput = audioOutput;
    {
        std::lock_guard lock(m_mutex);
        m_videoOutput = videoOutput;
        m_audioOutput = audioOutput;
    }
    // extractVideoBufferWithCompletion hands out frames in this state; in another it answers at
    // once that it is finished.
    m_state = 1;

    namespace fs = std::filesystem;
    // The old file is removed only after the reader and its video output have been set up. A movie
    // without a video track, for instance, fails earlier and leaves the existing file in place.
    std::error_code exists;
    if (fs::exists(setting->path, exists)) {
        std::error_code removed;
        if (fs::remove(setting->path, removed))
            logLine("文件已成功删除");
        else
            logLine("无法删除文件: %s", removed.message().c_str());
    }
    // From now on reportOutcome deletes the file at the output path when the outcome is an error.
    conversion->ownsOutput = true;

    if (!reader->startReading()) {
        const auto error = reader->error();
        logLine("转换失败");
        conversion->reportOutcome(error.value_or(Error::make(ErrorKind::Io, "Cannot read " + asset->path())));
        return;
    }
    const MediaTime duration = asset->duration();
    conversion->durationSeconds = duration.isNumeric() ? duration.seconds() : 0;

    const Size size = videoTrack.naturalSize;
    // The source decides first, then the code. A two-view source with 6 or 7 stays two-view, and
    // with another code becomes packed. A packed source with 8 or 9 stays packed, and with another
    // code becomes two-view. So code 9 on a two-view source still takes the road to packed.
    const int64_t code = setting->handleCode;
    if (m_isMultiviewVideo && (code == 6 || code == 7))
        convertReversedMultiviewVideoSetting(setting, conversion->handler);
    else if (m_isMultiviewVideo)
        convertMultiviewVideoSetting(setting, conversion->handler);
    else if (code == 9 || code == 8)
        convertReversedVideoSetting(setting, size, conversion->handler);
    else
        convertVideoSetting(setting, size, conversion->handler);
}

// The size stays empty on both multiview roads, because the eyes arrive as separate pictures. The
// eye and rest sizes that startRoad derives from it are then zero and go unused.
void VideoDecode::convertReversedMultiviewVideoSetting(std::shared_ptr<VideoSetting> setting, Handler handler) {
    startRoad(Road::MultiviewToMultiview, setting, Size{}, handler);
}

void VideoDecode::convertMultiviewVideoSetting(std::shared_ptr<VideoSetting> setting, Handler handler) {
    startRoad(Road::MultiviewToPacked, setting, Size{}, handler);
}

void VideoDecode::convertVideoSetting(std::shared_ptr<VideoSetting> setting, Size size, Handler handler) {
    startRoad(Road::PackedToMultiview, setting, size, handler);
}

void VideoDecode::convertReversedVideoSetting(std::shared_ptr<VideoSetting> setting, Size size, Handler handler) {
    startRoad(Road::PackedToPacked, setting, size, handler);
}

// Claims the waiting conversion for one road, sizes the frame stage, starts the encoder and hooks
// up the pulls. It needs a conversion whose reader is already reading and whose setting is this
// very object; otherwise the handler gets InvalidInput and the current conversion is left
// untouched.
void VideoDecode::startRoad(Road road, const std::shared_ptr<VideoSetting>& setting, Size size,
                            const Handler& handler) {
    const auto conversion = currentConversion();
    if (!conversion || conversion->road != Road::Unset || !conversion->reader ||
        conversion->reader->status() != AssetReader::Status::Reading || conversion->setting != setting) {
        // A road runs only for the conversion convertVideoWithAsset started.
        if (handler)
            handler(Error::make(ErrorKind::InvalidInput, "No conversion is waiting for this road"), 0);
        return;
    }
    {
        std::lock_guard lock(conversion->roadMutex);
        conversion->road = road;
    }
    const VideoSetting& job = *setting;

    // Eye size of a packed source: half layouts stretch each half back to
    // the whole frame, full layouts keep half of it.
    const bool vertical = job.isVertical();
    // A full side-by-side source of 3840x1080 has factor 0.5, which gives eyes of 1920x1080. A
    // half side-by-side source of 1920x1080 has factor 1, so its eyes are also 1920x1080, each
    // stretched from a part 960 wide.
    const int sourceWidth = int(size.width);
    const int sourceHeight = int(size.height);
    const float factor = isHalfLayout(job.hsbsCode) ? 1.0f : 0.5f;
    const int eyeWidth = int((vertical ? 1.0f : factor) * float(sourceWidth));
    const int eyeHeight = int((vertical ? factor : 1.0f) * float(sourceHeight));
    // What the first eye leaves of the source, for the second work buffer: the 3840x1080 full
    // layout leaves 1920x1080, and a 1920x2160 full over-under one leaves 1920x1080 too.
    const int restWidth = sourceWidth - (vertical ? 0 : eyeWidth);
    const int restHeight = sourceHeight - (vertical ? eyeHeight : 0);

    switch (road) {
    case Road::MultiviewToMultiview:
        m_metalHandle.refreshBuffer(job.width, job.height);
        m_metalHandle.initializeMergeRenderPipelineState();
        break;
    case Road::MultiviewToPacked:
        // Both work buffers at the output size: the merge draws into the
        // first, the exact join of two unscaled eyes copies into the second.
        m_metalHandle.refreshBuffer(job.width, job.height, job.width, job.height);
        m_metalHandle.initializeMergeRenderPipelineState();
        break;
    case Road::PackedToMultiview:
        m_metalHandle.initializeSplitRenderPipelineState();
        m_metalHandle.refreshBuffer(eyeWidth, eyeHeight, restWidth, restHeight);
        break;
    case Road::PackedToPacked:
        // The eyes are merged at the output size, not squeezed into one eye's size first.
        m_metalHandle.initializeMergeRenderPipelineState();
        m_metalHandle.refreshBuffer(job.width, job.height, job.width, job.height);
        break;
    case Road::Unset:
        break;
    }

    // The encoders belong to the delegate. Without a delegate, or when it returns no encoder,
    // encoding stays false and the conversion ends below with encoderNotRunning.
    VideoDecodeDelegate* delegate = m_delegate;
    const bool packed = conversion->writesPacked();
    bool encoding = false;
    if (delegate && packed) {
        {
            // The pointer is stored under the mutex because cancelConvert may copy it on another
            // thread. Preparing and starting stay outside the lock, so a cancel does not have to
            // wait for them.
            std::lock_guard lock(conversion->roadMutex);
            conversion->hsbsEncode = delegate->HSBSEncode();
        }
        if (conversion->hsbsEncode) {
            conversion->hsbsEncode->prepareEncode(setting);
            conversion->hsbsEncode->startEncode();
            encoding = conversion->hsbsEncode->isEncoding();
        }
    } else if (delegate) {
        {
            std::lock_guard lock(conversion->roadMutex);
            conversion->videoEncode = delegate->VideoEncode();
        }
        if (conversion->videoEncode) {
            conversion->videoEncode->prepareEncode(setting);
            conversion->videoEncode->startConvert();
            encoding = conversion->videoEncode->isEncoding();
        }
    }
    // No pull is hooked up yet, so the reader and the stage buffers can be let go right here. An
    // error from the writer's finish is passed on; a finish without one still becomes
    // encoderNotRunning, because no movie was made.
    if (!encoding) {
        conversion->reader->cancelReading();
        m_metalHandle.cleanBuffer();
        // The writer's finish says why it is not running, and lets it go.
        auto report = [conversion](std::optional<Error> error) {
            conversion->reportOutcome(error.value_or(spatialEngineError(SpatialEngineErrorCode::encoderNotRunning)));
        };
        if (conversion->hsbsEncode)
            conversion->hsbsEncode->finishEncode(report);
        else if (conversion->videoEncode)
            conversion->videoEncode->finishConvertWithCompletionHandler(report);
        else
            report(std::nullopt);
        return;
    }

    // Used by the frame-by-frame road to cut the eyes out of a packed picture. The pool's buffers
    // have the eye size, so a part of a half layout is stretched as it is copied.
    if (road == Road::PackedToMultiview || road == Road::PackedToPacked) {
        conversion->transfer = std::make_unique<PixelTransferSession>();
        conversion->pool = MetalHandle::createPixelBufferPool(eyeWidth, eyeHeight);
    }
    // Must be set before makePipeline, which reads both values to choose the layout of its frames.
    conversion->merge.sideBySide = isSideBySide(job.hsbsCode);
    conversion->merge.half = isHalfLayout(job.hsbsCode);
    {
        std::lock_guard lock(conversion->roadMutex);
        conversion->videoInput = packed ? conversion->hsbsEncode->videoWriterInput()
                                        : conversion->videoEncode->videoWriterInput();
        conversion->audioInput = packed ? conversion->hsbsEncode->audioWriterInput()
                                        : conversion->videoEncode->audioWriterInput();
    }

    // No pipeline is not an error: pullVideo then decodes frame by frame. The choice is stored
    // before the pulls are hooked up, so it holds from the first picture on.
    if (auto pipeline = makePipeline(*conversion, eyeWidth, eyeHeight)) {
        pipeline->start();  // a failure to read shows when the frames are pulled
        std::lock_guard lock(conversion->roadMutex);
        conversion->pipeline = std::move(pipeline);
    }

    // The blocks hold the conversion itself but the converter only weakly, so a running movie does
    // not keep the converter alive. Once it is gone they do nothing.
    std::weak_ptr<VideoDecode> weakSelf = weak_from_this();
    conversion->videoInput->requestMediaDataWhenReadyOnQueue(*m_videoQueue, [weakSelf, conversion] {
        if (auto self = weakSelf.lock())
            self->pullVideo(conversion);
    });
    if (conversion->audioInput) {
        conversion->audioInput->requestMediaDataWhenReadyOnQueue(*m_audioQueue, [weakSelf, conversion] {
            if (auto self = weakSelf.lock())
                self->pullAudio(conversion);
        });
    } else {
        // The writer takes no sound: the movie has video only.
        conversion->audioEnded = true;
        // Takes the sound's share off openInputs, so the end of the pictures alone closes the
        // movie.
        inputEnded(conversion);
    }
}

// Builds the decoder settings and the compose step for the roads that can work in YCbCr, or
// returns null, on which the caller decodes frame by frame. Null comes for an HDR source, the two
// roads that keep their layout, sizes that do not fit, and a reader that cannot be created. A
// compose step either fills the frame, leaves it empty with an ok status when the sample has no
// picture pair, or returns an error.
std::shared_ptr<FramePipeline> VideoDecode::makePipeline(const Conversion& conversion, int eyeWidth, int eyeHeight) {
    // 8-bit sources go the YCbCr way; an HDR source keeps its 10 bits on the frame-by-frame road.
    const VideoSetting& job = *conversion.setting;
    if (m_isHDRVideo || !conversion.videoOutput)
        return nullptr;
    const bool sideBySide = conversion.merge.sideBySide;
    SegmentedVideoReader::Settings settings;
    settings.video.pixelFormat = PixelFormat::YUV420BiPlanar8;
    FramePipeline::Compose compose;
    // Tried first because it spares the separate join; sizes that do not match exactly go to the
    // FrameJoin branch below.
    if (conversion.road == Road::MultiviewToPacked && packsAsDecoded(conversion)) {
        // The decoder's pictures go straight into their half of the packed
        // frame (halved on the way for the half layouts), on the decoding
        // threads: nothing is left to compose but checking both eyes came.
        settings.video.videoLayerIds = {0, 1};
        settings.video.viewPacking = sideBySide ? ViewPacking::SideBySide : ViewPacking::OverUnder;
        settings.video.packsHalf = conversion.merge.half;
        settings.video.packsRightEyeFirst = job.isReversed;
        const int width = job.width;
        const int height = job.height;
        compose = [width, height](const AssetReaderSample& sample, std::optional<FramePipeline::Frame>& frame) {
            const PixelBufferRef& packed = sample.sampleBuffer->imageBuffer();
            if (sample.packedViewCount < 2 || !packed)
                return lumo::Status{};  // no stereo frame
            if (packed->width() != width || packed->height() != height)
                return lumo::Status(Error::make(ErrorKind::InvalidInput, "A frame of the movie changed size"));
            // The empty second picture tells pullVideo that this is a packed frame for the
            // HSBSEncode writer.
            frame = FramePipeline::Frame{packed, nullptr, {}, {}};
            return lumo::Status{};
        };
    } else if (conversion.road == Road::MultiviewToPacked) {
        if (!FrameJoin::canJoin(PixelFormat::YUV420BiPlanar8, job.width, job.height, sideBySide))
            return nullptr;
        settings.video.videoLayerIds = {0, 1};
        // Shared, so that the compose step keeps the join alive after this method has returned.
        auto join = std::make_shared<FrameJoin>(PixelFormat::YUV420BiPlanar8, job.width, job.height, sideBySide);
        const bool swap = job.isReversed;
        compose = [join, swap](const AssetReaderSample& sample, std::optional<FramePipeline::Frame>& frame) {
            const TaggedBuffer* left = bufferForEye(sample.taggedBufferGroup, StereoView::Left);
            const TaggedBuffer* right = bufferForEye(sample.taggedBufferGroup, StereoView::Right);
            if (!left || !right)
                return lumo::Status{};  // no stereo frame
            PixelBufferRef joined = join->join(swap ? *right->buffer : *left->buffer, swap ? *left->buffer : *right->buffer);
            if (!joined)
                return lumo::Status(Error::make(ErrorKind::Internal, "Cannot join the eyes of a frame"));
            frame = FramePipeline::Frame{std::move(joined), nullptr, {}, {}};
            return lumo::Status{};
        };
    } else if (conversion.road == Road::PackedToMultiview) {
        const Size size = conversion.videoOutput->track().naturalSize;
        const int width = int(size.width);
        const int height = int(size.height);
        // The part is what one eye occupies in the source, while eyeWidth and eyeHeight are what
        // it becomes. A 1920x1080 half side-by-side picture has parts of 960x1080, the second
        // starting at x 960, and each is brought to 1920x1080. An over-under picture of 1920x2160
        // has its second part at y 1080.
        const int partWidth = sideBySide ? width / 2 : width;
        const int partHeight = sideBySide ? height : height / 2;
        // In 4:2:0 one chroma sample covers two pixels each way, so a cut at an odd position would
        // split it. A side-by-side width of 1922 is even but gives parts of 961, and is left to
        // the frame-by-frame road.
        if (!FrameCrop::canCrop(PixelFormat::YUV420BiPlanar8, eyeWidth, eyeHeight) || partWidth % 2 != 0 ||
            partHeight % 2 != 0 || width % 2 != 0 || height % 2 != 0)
            return nullptr;
        auto crop = std::make_shared<FrameCrop>(PixelFormat::YUV420BiPlanar8, eyeWidth, eyeHeight);
        const bool swap = job.isReversed;
        compose = [crop, swap, sideBySide, partWidth, partHeight](const AssetReaderSample& sample,
                                                                   std::optional<FramePipeline::Frame>& frame) {
            const PixelBufferRef& packed = sample.sampleBuffer->imageBuffer();
            if (!packed)
                return lumo::Status{};
            // The left (or top) part is the left eye's.
            PixelBufferRef first = crop->crop(*packed, 0, 0, partWidth, partHeight);
            PixelBufferRef second = crop->crop(*packed, sideBySide ? partWidth : 0, sideBySide ? 0 : partHeight,
                                               partWidth, partHeight);
            if (!first || !second)
                return lumo::Status(Error::make(ErrorKind::Internal, "Cannot cut the eyes out of a frame"));
            // Two pictures instead of one: pullVideo passes them to the VideoEncode writer as the
            // two views, exchanged when the job is reversed.
            frame = FramePipeline::Frame{swap ? second : first, swap ? first : second, {}, {}};
            return lumo::Status{};
        };
    } else {
        return nullptr;
    }
    auto reader = SegmentedVideoReader::create(conversion.asset, conversion.videoOutput->track(), settings);
    if (!reader.ok()) {
        logLine("Decoding frame by frame: %s", reader.error().description.c_str());
        return nullptr;
    }
    return std::make_shared<FramePipeline>(std::move(reader.value()), std::move(compose));
}

// Tells whether the decoder can write its pictures straight into the packed frame, which leaves no
// later step to correct a size. The job must therefore ask for exactly the size that the eyes make
// when packed in this layout.
bool VideoDecode::packsAsDecoded(const Conversion& conversion) {
    // Each eye must fill its half exactly (or exactly twice over, for the
    // half layouts), on whole chroma samples.
    const VideoSetting& job = *conversion.setting;
    const Size eye = conversion.videoOutput->track().naturalSize;
    const bool sideBySide = conversion.merge.sideBySide;
    const PackedFrameSize packed =
        packedFrameSize(int(eye.width), int(eye.height), sideBySide ? ViewPacking::SideBySide : ViewPacking::OverUnder,
                        conversion.merge.half);
    return job.width == packed.width && job.height == packed.height &&
           FrameJoin::canJoin(PixelFormat::YUV420BiPlanar8, packed.width, packed.height, sideBySide);
}

// ---------------------------------------------------------------------------
// Pulls

void VideoDecode::pullVideo(const std::shared_ptr<Conversion>& conversion) {
    // The writer may call the block again after the end, when the transfer, the pool and the
    // pipeline are already released.
    if (conversion->videoEnded)
        return;
    // Frames are taken only while the writer takes them; once it stops
    // (finished, cancelled or failed) this input is over as well.
    if (const std::shared_ptr<FramePipeline>& pipeline = conversion->pipeline) {
        // Leaving this loop ends the picture input for good, whether the writer stopped taking
        // frames or the pipeline had no more; the code after the loops does not come back to it.
        while (conversion->videoInput->isReadyForMoreMediaData()) {
            auto frame = pipeline->next();
            if (!frame)
                break;
            // A second picture is present on the road to two-view and absent on the road to
            // packed, and the encoder that belongs to each road is the one startRoad set.
            if (frame->second)
                conversion->videoEncode->convertPixeBuffer(frame->first, frame->second, frame->presentationTime,
                                                           frame->duration);
            else
                conversion->hsbsEncode->convertPixeBuffer(frame->first, frame->presentationTime, frame->duration);
            if (conversion->durationSeconds > 0 && frame->presentationTime.isNumeric())
                conversion->reportProgress(frame->presentationTime.seconds() / conversion->durationSeconds);
        }
    }
    // The test for a pipeline keeps the two sources apart: without it, the main reader's pictures
    // would be appended after the pipeline had run out.
    while (!conversion->pipeline && conversion->videoInput->isReadyForMoreMediaData()) {
        auto sample = conversion->videoOutput->copyNextSampleBuffer();
        if (!sample)
            break;
        if (sample->sampleBuffer)
            rebuildFrame(*conversion, *sample);
    }
    // The exchange lets one call go on to the closing steps, so the input is counted down once.
    if (conversion->videoEnded.exchange(true))
        return;

    // The pictures are the last user of the transfer session and the pool, so both go here instead
    // of staying until the conversion does.
    if (conversion->transfer)
        conversion->transfer->invalidate();
    conversion->transfer.reset();
    conversion->pool.reset();
    if (conversion->road == Road::PackedToMultiview) {
        const auto writer = conversion->videoEncode ? conversion->videoEncode->assetWriter() : nullptr;
        const auto error = writer ? writer->error() : std::nullopt;
        logLine("数据报错:%s", error ? error->description.c_str() : "(null)");
    }
    // A reader that failed ends the input early: the movie would be short.
    const bool pipelineFailed = conversion->pipeline && conversion->pipeline->status() == AssetReader::Status::Failed;
    // The cause is reported before the encoders are cancelled. The first outcome stands, so an
    // error that the cancelled writer delivers later cannot take its place. With a pipeline both
    // readers are checked, since the main one still carries the sound.
    if (pipelineFailed || conversion->reader->status() == AssetReader::Status::Failed) {
        logLine("转换失败");
        const auto cause = pipelineFailed ? conversion->pipeline->error() : conversion->reader->error();
        conversion->reportOutcome(cause.value_or(Error::make(ErrorKind::Io, "Cannot read " + conversion->asset->path())));
        if (conversion->hsbsEncode)
            conversion->hsbsEncode->cancel();
        if (conversion->videoEncode)
            conversion->videoEncode->cancel();
    }
    {
        // Its decoders and frames go now, not when the movie closes.
        std::shared_ptr<FramePipeline> pipeline;
        // The local pointer is declared before the lock and so destroyed after it: the mutex is
        // free again by the time the pipeline is torn down, and a cancel on another thread is not
        // kept waiting for that.
        std::lock_guard lock(conversion->roadMutex);
        pipeline = std::move(conversion->pipeline);
    }
    inputEnded(conversion);
}

void VideoDecode::pullAudio(const std::shared_ptr<Conversion>& conversion) {
    if (conversion->audioEnded)
        return;
    const MovieWriterInputRef& input = conversion->audioInput;
    // Without a sound track the input is closed at once. The loop below dereferences audioOutput,
    // so it relies on a finished input no longer reporting that it is ready.
    if (!conversion->audioOutput)
        input->markAsFinished();
    while (input->isReadyForMoreMediaData()) {
        auto sample = conversion->audioOutput->copyNextSampleBuffer();
        // A missing sample is the end of the sound, and a sample without a buffer is treated the
        // same way. The input is marked finished here because no further sample will be appended.
        if (!sample || !sample->sampleBuffer) {
            input->markAsFinished();
            break;
        }
        input->appendSampleBuffer(*sample->sampleBuffer);
    }
    // Reached as well when the writer stops taking sound before the track ends; either way this
    // input counts as ended once.
    if (conversion->audioEnded.exchange(true))
        return;
    if (conversion->road == Road::PackedToMultiview || conversion->road == Road::PackedToPacked)
        logLine("音频数据写入完毕");
    inputEnded(conversion);
}

// Turns one sample of the frame-by-frame road into one append. When an eye is missing, or a cut or
// merge yields nothing, it returns early: the movie goes on without that frame, and no progress is
// reported for it.
void VideoDecode::rebuildFrame(Conversion& conversion, const AssetReaderSample& sample) {
    const VideoSetting& job = *conversion.setting;
    const SampleTiming& timing = sample.sampleBuffer->timing();
    const MediaTime time = timing.presentationTimeStamp;
    switch (conversion.road) {
    case Road::MultiviewToMultiview: {
        const TaggedBuffer* left = bufferForEye(sample.taggedBufferGroup, StereoView::Left);
        const TaggedBuffer* right = bufferForEye(sample.taggedBufferGroup, StereoView::Right);
        if (!left || !right)
            return;
        // Code 6 exchanges the eyes. Code 7 also leads to this road and keeps them as they are.
        if (job.handleCode == 6)
            conversion.videoEncode->convertPixeBuffer(right->buffer, left->buffer, time, timing.duration);
        else
            conversion.videoEncode->convertPixeBuffer(left->buffer, right->buffer, time, timing.duration);
        break;
    }
    case Road::MultiviewToPacked: {
        const TaggedBuffer* left = bufferForEye(sample.taggedBufferGroup, StereoView::Left);
        const TaggedBuffer* right = bufferForEye(sample.taggedBufferGroup, StereoView::Right);
        if (!left || !right)
            return;
        // The order of the two arguments alone decides which eye comes first in the packed frame;
        // the merge itself knows nothing of left and right.
        const PixelBufferRef& first = job.isReversed ? right->buffer : left->buffer;
        const PixelBufferRef& second = job.isReversed ? left->buffer : right->buffer;
        PixelBufferRef merged = mergeEyes(first, second, conversion.merge, job);
        if (!merged)
            return;
        handleIsHDRPixelBuffer(merged, left->buffer);
        conversion.hsbsEncode->convertPixeBuffer(merged, time, timing.duration);
        break;
    }
    case Road::PackedToMultiview:
    case Road::PackedToPacked: {
        const PixelBufferRef& image = sample.sampleBuffer->imageBuffer();
        if (!image || !conversion.transfer)
            return;
        // The two cuts must stay one after the other: each writes its own clean aperture onto the
        // same source picture before copying from it.
        PixelBufferRef left = processBuffer(image, conversion.pool, processBufferRectWith(image, true, job.hsbsCode),
                                            *conversion.transfer);
        PixelBufferRef right = processBuffer(image, conversion.pool, processBufferRectWith(image, false, job.hsbsCode),
                                             *conversion.transfer);
        if (!left || !right)
            return;
        if (conversion.road == Road::PackedToMultiview) {
            if (job.isReversed)
                conversion.videoEncode->convertPixeBuffer(right, left, time, timing.duration);
            else
                conversion.videoEncode->convertPixeBuffer(left, right, time, timing.duration);
        } else {
            // On this road code 9 puts the right eye first and 8 keeps the order, whereas the road
            // to two-view goes by isReversed.
            const bool swap = job.handleCode == 9;
            PixelBufferRef merged = mergeEyes(swap ? right : left, swap ? left : right, conversion.merge, job);
            if (!merged)
                return;
            conversion.hsbsEncode->convertPixeBuffer(merged, time, timing.duration);
        }
        break;
    }
    case Road::Unset:
        return;
    }
    if (conversion.durationSeconds > 0 && time.isNumeric())
        conversion.reportProgress(time.seconds() / conversion.durationSeconds);
}

PixelBufferRef VideoDecode::mergeEyes(const PixelBufferRef& first, const PixelBufferRef& second,
                                      MergeParameters parameters, const VideoSetting& setting) {
    // Two eyes that fill their halves pixel for pixel need no resampling: a
    // row-by-row join gives the same frame as the merge pass, far cheaper.
    const bool vertical = !parameters.sideBySide;
    // Integer division drops an odd pixel, which the test below catches by doubling back. A width
    // of 3840 gives 1920 and returns to 3840; 3841 also gives 1920, does not return to 3841, and
    // so takes the merge pass.
    const int halfWidth = vertical ? setting.width : setting.width / 2;
    const int halfHeight = vertical ? setting.height / 2 : setting.height;
    const auto fits = [&](const PixelBufferRef& eye) {
        return eye && eye->format() == PixelFormat::BGRA32 && eye->width() == halfWidth && eye->height() == halfHeight;
    };
    if (fits(first) && fits(second) && halfWidth * (vertical ? 1 : 2) == setting.width &&
        halfHeight * (vertical ? 2 : 1) == setting.height) {
        // A join that yields nothing is not an error either: the merge pass below makes the frame
        // instead.
        if (PixelBufferRef joined = m_metalHandle.mergePixelBuffers(first, second, vertical))
            return joined;
    }
    return m_metalHandle.mergePixelBuffer(first, second, parameters);
}

// ---------------------------------------------------------------------------
// Finish

void VideoDecode::inputEnded(const std::shared_ptr<Conversion>& conversion) {
    // The movie closes when both tracks have had their last sample, on the
    // queue that ended last.
    if (--conversion->openInputs == 0)
        finish(conversion);
}

// Closes the movie through the encoder of the road. It runs once per conversion, on whichever
// thread comes first; the outcome is settled later in done, after the writer has finished.
void VideoDecode::finish(const std::shared_ptr<Conversion>& conversion) {
    if (conversion->finishing.exchange(true))
        return;
    m_metalHandle.cleanBuffer();
    std::weak_ptr<VideoDecode> weakSelf = weak_from_this();
    auto done = [conversion](std::optional<Error> error) {
        // The converter may be gone by now; the outcome needs only the conversion.
        if (error) {
            logLine("取消转换");
            conversion->reportOutcome(std::move(error));
            return;
        }
        // A writer that closed without an error does not prove the movie whole: a reader that
        // failed or was stopped ends the inputs early and leaves a well-formed but short file. Its
        // status is therefore checked before success is reported.
        const auto readerStatus = conversion->reader->status();
        if (readerStatus == AssetReader::Status::Failed) {
            logLine("转换失败");
            conversion->reportOutcome(conversion->reader->error().value_or(
                Error::make(ErrorKind::Io, "Cannot read " + conversion->asset->path())));
            return;
        }
        // The file goes in both cases: reportOutcome deletes it when this is the first outcome,
        // and the line below does when another outcome stands already.
        if (readerStatus == AssetReader::Status::Cancelled) {
            // Stopped short: whoever stopped it has reported; never a short movie.
            if (!conversion->reportOutcome(spatialEngineError(SpatialEngineErrorCode::cancelled)))
                removeFile(conversion->setting->path);
            return;
        }
        const VideoSetting& job = *conversion->setting;
        // A packed movie is one ordinary video track, so nothing in it tells players that it is
        // stereo until the marker is written. This waits for the writer to close the file, and is
        // skipped when a cancel has already settled the outcome, as the file is deleted then.
        if (conversion->writesPacked() && job.isInjectMetadata && !conversion->hasOutcome()) {
            StereoMarker marker;
            marker.setInPath(job.path);
            marker.setStereoMode(isSideBySide(job.hsbsCode) ? StereoMarker::kStereoModeSideBySide
                                                           : StereoMarker::kStereoModeOverUnder);
            if (!StereoMarker::injectMetadata(marker)) {
                if (!conversion->reportOutcome(spatialEngineCode(int64_t(SpatialEngineErrorCode::metadataInjectionFailed),
                                                                 std::nullopt)))
                    removeFile(job.path);
                return;
            }
        }
        if (!conversion->reportOutcome(std::nullopt)) {
            // A cancel came first: its outcome stands, and no movie stays.
            removeFile(job.path);
            return;
        }
        logLine("编码完成");
    };
    if (conversion->writesPacked()) {
        if (conversion->hsbsEncode)
            conversion->hsbsEncode->finishEncode(done);
        else
            done(spatialEngineError(SpatialEngineErrorCode::encoderNotRunning));
    } else {
        if (conversion->videoEncode)
            conversion->videoEncode->finishConvertWithCompletionHandler(done);
        else
            done(spatialEngineError(SpatialEngineErrorCode::encoderNotRunning));
    }
}

// Closes the current conversion if it writes a two-view movie. The road must be set, because an
// unclaimed conversion does not count as packed either. The finishing flag makes a call after the
// normal end harmless.
void VideoDecode::convertMultiviewVideoCheck() {
    const auto conversion = currentConversion();
    if (conversion && conversion->road != Road::Unset && !conversion->writesPacked())
        finish(conversion);
}

// The counterpart for packed movies. It needs no test for an unset road, since writesPacked is
// true for the two packed roads alone.
void VideoDecode::convertSideBySideVideoCheck() {
    const auto conversion = currentConversion();
    if (conversion && conversion->writesPacked())
        finish(conversion);
}

// ---------------------------------------------------------------------------
// Cancel and clean

void VideoDecode::cancelConvert() {
    // Stops the readers first, then the encoders, then reports. It may run on another thread than
    // the pulls, which see their sources dry up and end by themselves.
    const auto conversion = currentConversion();
    if (!conversion)
        return;
    if (conversion->reader)
        conversion->reader->cancelReading();
    std::shared_ptr<HSBSEncode> hsbsEncode;
    std::shared_ptr<VideoEncode> videoEncode;
    bool started = false;
    {
        // The pipeline is cancelled under the mutex because pullVideo moves it out under the same
        // one. The encoders are only copied here and cancelled after the lock is released, so the
        // road mutex is not held during their work.
        std::lock_guard lock(conversion->roadMutex);
        if (conversion->pipeline)
            conversion->pipeline->cancel();
        hsbsEncode = conversion->hsbsEncode;
        videoEncode = conversion->videoEncode;
        // The video input is fetched after the encoder has started, so a non-null one shows that
        // startRoad got that far; finish is called from here in that case alone.
        started = conversion->videoInput != nullptr;
    }
    if (hsbsEncode)
        hsbsEncode->cancel();
    if (videoEncode)
        videoEncode->cancel();
    if (conversion->reportOutcome(spatialEngineError(SpatialEngineErrorCode::cancelled)))
        logLine("取消转换");
    // The writer's own finish, so that it is no longer busy; its report
    // comes too late to count.
    const bool busy = (hsbsEncode && hsbsEncode->isEncoding()) || (videoEncode && videoEncode->isEncoding());
    if (busy && started)
        finish(conversion);
    m_metalHandle.initializeRenderPipelineState();
    m_metalHandle.cleanBuffer();
}

// Stops a conversion and returns after its pulls have left both queues. The queues are serial, so
// an empty block passed to sync runs when everything queued before it is done. The wait applies to
// a settled conversion as well, because its last pull may still be running.
void VideoDecode::retire(const std::shared_ptr<Conversion>& conversion) {
    if (!conversion->hasOutcome()) {
        {
            std::lock_guard lock(m_mutex);
            // cancelConvert acts on the current conversion, so if another thread has already put a
            // new one in place, going on would cancel the wrong movie.
            if (m_conversion != conversion)
                return;
        }
        cancelConvert();
    }
    // Its pulls stop at once now; wait for the ones under way.
    m_videoQueue->sync([] {});
    m_audioQueue->sync([] {});
}

void VideoDecode::clean() {
    const auto conversion = currentConversion();
    // Done before the lock is taken, because cancelConvert reads the current conversion under the
    // same mutex.
    if (conversion && !conversion->hasOutcome())
        cancelConvert();
    std::lock_guard lock(m_mutex);
    m_asset.reset();
    m_reader.reset();
    m_videoOutput.reset();
    m_audioOutput.reset();
    m_conversion.reset();
}

// ---------------------------------------------------------------------------
// Frame operations

Rect VideoDecode::processBufferRectWith(const PixelBufferRef& pixelBuffer, bool inverse, int64_t hsbsCode) {
    if (!pixelBuffer)
        return Rect{};
    // A clean aperture is placed by the offset of its centre from the picture's centre, hence
    // quarters and not halves. In a picture 3840 wide, the left eye is 1920 wide at offset -960:
    // its centre lies at 1920 - 960 = 960, so it covers 0 to 1920. With offset +960 the right eye
    // covers 1920 to 3840.
    const double w = pixelBuffer->width();
    const double h = pixelBuffer->height();
    if (isSideBySide(hsbsCode))
        return Rect{inverse ? -w / 4 : w / 4, 0, w / 2, h};
    // The same along the height: in a picture 2160 high, the upper eye is 1080 high at offset -540
    // and covers rows 0 to 1080.
    return Rect{0, inverse ? -h / 4 : h / 4, w, h / 2};
}

PixelBufferRef VideoDecode::processBuffer(const PixelBufferRef& pixelBuffer, const PixelBufferPoolRef& pool,
                                          Rect offsetRect, PixelTransferSession& pixelTransferSession) {
    if (!pixelBuffer)
        return nullptr;
    // The rectangle is no ordinary one: x and y carry the centre offsets from
    // processBufferRectWith, not a top left corner.
    const CleanAperture aperture{offsetRect.width, offsetRect.height, offsetRect.x, offsetRect.y};
    PixelBufferRef output = MetalHandle::getPixelBufferFromPool(pool);
    if (!output)
        return nullptr;
    // This changes the source picture itself, and the mark stays on it after the copy until the
    // next cut overwrites it.
    pixelBuffer->attachments().cleanAperture = aperture;
    pixelTransferSession.setScalingMode(PixelTransferSession::ScalingMode::CropSourceToCleanAperture);
    if (!pixelTransferSession.transferImage(*pixelBuffer, *output).ok())
        return nullptr;
    return output;
}

void VideoDecode::handleIsHDRPixelBuffer(const PixelBufferRef& pixelBuffer, const PixelBufferRef& fromBuffer) const {
    // Needed for HDR sources, where the merged picture takes over the attachments of the eye it
    // was made from. They are replaced as a whole, so anything set on the merged picture before is
    // lost.
    if (!m_isHDRVideo || !pixelBuffer || !fromBuffer || pixelBuffer == fromBuffer)
        return;
    pixelBuffer->attachments() = fromBuffer->attachments();
}

PixelBufferPoolRef VideoDecode::createPixelBufferPool(int width, int height) {
    return MetalHandle::createPixelBufferPool(width, height);
}

PixelBufferRef VideoDecode::getPixelBufferFromPool(const PixelBufferPoolRef& pool) {
    return MetalHandle::getPixelBufferFromPool(pool);
}

void VideoDecode::extractVideoBufferWithCompletion(ExtractCompletion completion) {
    if (!completion)
        return;
    std::weak_ptr<VideoDecode> weakSelf = weak_from_this();
    // Runs on its own queue and holds the converter weakly until the block starts. If the
    // converter is gone by then, the completion is not called at all; once the block has started,
    // the converter lives until the loop ends.
    m_dataQueue->async([weakSelf, completion] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        const AssetRef asset = self->asset();
        const auto reader = self->reader();
        const auto video = self->videoOutput();
        const auto audio = self->audioOutput();
        // Nothing is open to read, so the caller gets the finished flag straight away with a time
        // of 0.
        if (!asset || !reader || !video || self->m_state != 1) {
            completion(nullptr, nullptr, nullptr, true, 0);
            return;
        }
        const bool multiview = self->m_isMultiviewVideo;
        // Each turn takes one picture and one sound sample. They are paired by order of reading,
        // not by time, and the seconds passed on are the picture's. The outputs are the same ones
        // a conversion reads from, so samples taken here are gone for it.
        while (reader->status() == AssetReader::Status::Reading) {
            auto frame = video->copyNextSampleBuffer();
            auto sound = audio ? audio->copyNextSampleBuffer() : std::nullopt;
            if (!frame && !sound)
                break;
            SampleBufferRef audioBuffer = sound ? sound->sampleBuffer : nullptr;
            // The pictures can run out before the sound. The remaining sound is then passed on
            // alone, with its own time.
            if (!frame || !frame->sampleBuffer) {
                completion(nullptr, nullptr, audioBuffer, false,
                           audioBuffer ? audioBuffer->presentationTimeStamp().seconds() : 0);
                continue;
            }
            const double seconds = frame->sampleBuffer->presentationTimeStamp().seconds();
            if (multiview) {
                const TaggedBuffer* left = bufferForEye(frame->taggedBufferGroup, StereoView::Left);
                const TaggedBuffer* right = bufferForEye(frame->taggedBufferGroup, StereoView::Right);
                if (!left || !right)
                    continue;
                completion(left->buffer, right->buffer, audioBuffer, false, seconds);
            } else {
                completion(frame->sampleBuffer->imageBuffer(), nullptr, audioBuffer, false, seconds);
            }
        }
        // The closing call has no buffers and the finished flag set. It comes after a reader
        // failure or a cancel too, since either one ends the loop, so the flag alone does not mean
        // the movie was read to its end.
        const MediaTime duration = asset->duration();
        completion(nullptr, nullptr, nullptr, true, duration.isNumeric() ? duration.seconds() : 0);
    });
}

}  // namespace lumo
