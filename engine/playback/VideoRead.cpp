#include "playback/VideoRead.h"

#include "facade/SpatialEngineError.h"
#include "media/Log.h"
#include "dispatch/MainQueue.h"
#include "playback/SpatialPlayView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace lumo {

namespace {

constexpr int32_t kSeekTimescale = 1000000000;
// Frame rates a timer can sensibly run at; anything else counts as missing.
constexpr float kHighestFrameRate = 1000;
// While following the sound, at most this many frames are skipped in one tick.
constexpr int kMostFramesSkippedPerTick = 120;
// A sample ending this close after a sought time counts as ended before it.
constexpr double kTimeTolerance = 1e-6;

bool usableFrameRate(double frameRate) {
    return std::isfinite(frameRate) && frameRate > 0 && frameRate <= kHighestFrameRate;
}

double presentationSeconds(const AssetReaderSample& sample) {
    if (!sample.sampleBuffer)
        return 0;
    const MediaTime time = sample.sampleBuffer->presentationTimeStamp();
    return time.isNumeric() ? time.seconds() : 0;
}

// The view of a two-view frame tagged with `eye`, or the one at `fallback`.
PixelBufferRef viewBuffer(const TaggedBufferGroup& group, StereoView eye, size_t fallback) {
    for (const TaggedBuffer& tagged : group)
        if (tagged.eye == eye && tagged.buffer)
            return tagged.buffer;
    return fallback < group.size() ? group[fallback].buffer : nullptr;
}

// How a display code packs the two views into the picture shown: 1 half
// side-by-side, 2 full side-by-side, 3 half over-under, 4 full over-under;
// nothing for the others.
struct DisplayPacking {
    ViewPacking packing;
    bool half;

    bool sideBySide() const { return packing == ViewPacking::SideBySide; }
    PackedFrameSize frameSize(int eyeWidth, int eyeHeight) const {
        return packedFrameSize(eyeWidth, eyeHeight, packing, half);
    }
};

std::optional<DisplayPacking> displayPacking(int64_t displayCode) {
    if (displayCode < 1 || displayCode > 4)
        return std::nullopt;
    return DisplayPacking{displayCode <= 2 ? ViewPacking::SideBySide : ViewPacking::OverUnder,
                          displayCode == 1 || displayCode == 3};
}

}  // namespace

VideoRead::VideoRead() : m_readerQueue("com.VideoRead.queue") {}

VideoRead::~VideoRead() {
    ++m_timerGeneration;  // ticks still queued do nothing
    std::lock_guard lock(m_mutex);
    if (m_reader)
        m_reader->cancelReading();
    if (m_audioPlayer)
        m_audioPlayer->pause();
}

void VideoRead::setDelegate(VideoReadDelegate* delegate) {
    m_delegate = delegate;
}

VideoReadDelegate* VideoRead::delegate() const {
    return m_delegate;
}

void VideoRead::setAudioFactory(PlaybackAudio::Factory factory) {
    std::lock_guard lock(m_mutex);
    m_audioFactory = std::move(factory);
}

std::shared_ptr<SpatialPlayView> VideoRead::playView() const {
    VideoReadDelegate* delegate = m_delegate;
    return delegate ? delegate->spatialPlayView() : nullptr;
}

// ---------------------------------------------------------------------------
// Properties

MediaTime VideoRead::duration() const {
    std::lock_guard lock(m_mutex);
    return m_duration;
}

float VideoRead::frameRate() const {
    std::lock_guard lock(m_mutex);
    return m_frameRate;
}

bool VideoRead::isMultiviewVideo() const {
    std::lock_guard lock(m_mutex);
    return m_isMultiviewVideo;
}

bool VideoRead::isHDRVideo() const {
    std::lock_guard lock(m_mutex);
    return m_isHDRVideo;
}

bool VideoRead::inverse() const {
    std::lock_guard lock(m_mutex);
    return m_inverse;
}

bool VideoRead::isCoercionBRRA() const {
    std::lock_guard lock(m_mutex);
    return m_isCoercionBRRA;
}

VideoRead::TimeCallback VideoRead::timeCallback() const {
    std::lock_guard lock(m_mutex);
    return m_timeCallback;
}

void VideoRead::setTimeCallback(TimeCallback timeCallback) {
    std::lock_guard lock(m_mutex);
    m_timeCallback = std::move(timeCallback);
}

void VideoRead::setErrorCallback(ErrorCallback errorCallback) {
    std::lock_guard lock(m_mutex);
    m_errorCallback = std::move(errorCallback);
    if (m_errorCallback && m_failure)
        MainQueue::shared().async([callback = m_errorCallback, failure = *m_failure] { callback(failure); });
}

std::optional<std::string> VideoRead::failure() const {
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void VideoRead::failReaderLocked(const std::string& description) {
    logLine("reader error:%s", description.c_str());
    keepFailureLocked(description);
}

void VideoRead::tellFailureLocked(const std::string& description) {
    m_failure = description;
    if (m_errorCallback)
        MainQueue::shared().async([callback = m_errorCallback, description] { callback(description); });
}

void VideoRead::keepFailureLocked(const std::string& description) {
    // A failed reader keeps its error: left in place it would be logged at
    // every tick, and it gives no frame anyway.
    m_reader.reset();
    m_pendingSample.reset();
    if (m_audioPlayer)
        m_audioPlayer->pause();
    if (m_state == VideoReadState::Playing)
        m_state = VideoReadState::Paused;
    tellFailureLocked(description);
}

void VideoRead::callTimeCallback(double seconds) const {
    TimeCallback callback = timeCallback();
    if (!callback)
        return;
    // A play time still on its way when a seek is told is older than the seek:
    // it would put the scrubber back where the picture no longer is.
    MainQueue::shared().async(
        [callback = std::move(callback), seconds, seeks = m_seeksTold, told = m_seeksTold->load()] {
            if (told == seeks->load())
                callback(seconds);
        });
}

// ---------------------------------------------------------------------------
// Load

int VideoRead::degreesFromVideoWithTrack(const AssetTrack& track) {
    const AffineTransform& t = track.preferredTransform;
    if (t.a == 0 && t.b == 1 && t.c == -1 && t.d == 0)
        return 90;
    if (t.a == 0 && t.b == -1 && t.c == 1 && t.d == 0)
        return 270;
    if (t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1)
        return 0;
    if (t.a == -1 && t.b == 0 && t.c == 0 && t.d == -1)
        return 180;
    return 0;
}

float VideoRead::playbackFrameRate(const AssetTrack& track) {
    if (usableFrameRate(track.nominalFrameRate))
        return track.nominalFrameRate;
    // The nominal rate is missing: count the samples over the track's length.
    const MediaTime length = track.timeRange.duration;
    if (track.sampleCount > 0 && length.isNumeric() && length.seconds() > 0) {
        const double measured = double(track.sampleCount) / length.seconds();
        if (usableFrameRate(measured))
            return float(measured);
    }
    return kFallbackFrameRate;
}

VideoOutputSettings VideoRead::readerVideoSetting(bool isMultiviewVideo) const {
    std::lock_guard lock(m_mutex);
    VideoOutputSettings settings;
    if (m_isHDRVideo && !m_isCoercionBRRA)
        settings.pixelFormat = PixelFormat::YUV420BiPlanar10;
    else
        settings.pixelFormat = m_isYCbCrDisplay ? PixelFormat::YUV420BiPlanar8 : PixelFormat::BGRA32;
    // The first view alone is decoded much faster than both together.
    if (isMultiviewVideo && m_displayCode != 0)
        settings.videoLayerIds = {0, 1};
    const std::optional<DisplayPacking> packing = displayPacking(m_displayCode);
    if (isMultiviewVideo && m_isYCbCrDisplay && packing) {
        // Each view goes from the decoder straight into its place in the
        // picture shown: one pass over its samples, no join afterwards.
        settings.viewPacking = packing->packing;
        settings.packsHalf = packing->half;
        settings.packsRightEyeFirst = m_inverse;
    }
    return settings;
}

bool VideoRead::isYCbCrDisplay() const {
    std::lock_guard lock(m_mutex);
    return m_isYCbCrDisplay;
}

std::unique_ptr<SegmentedVideoReader> VideoRead::makeFrameReaderLocked(const AssetTrack& track, TimeRange timeRange,
                                                                       const char* context, std::string* why) {
    SegmentedVideoReader::Settings settings;
    settings.video = readerVideoSetting(track.hasMediaCharacteristic(MediaCharacteristic::ContainsStereoMultiviewVideo));
    settings.timeRange = timeRange;
    auto made = SegmentedVideoReader::create(m_asset, track, settings);
    if (!made.ok()) {
        logLine("%s: %s", context, made.error().description.c_str());
        if (why)
            *why = made.error().description;
        return nullptr;
    }
    return std::move(made.value());
}

void VideoRead::refreshBufferPool(int width, int height) {
    std::lock_guard lock(m_mutex);
    m_bufferPool = MetalHandle::createHDRPixelBufferPool(width, height);
}

void VideoRead::failLoadLocked(const std::optional<std::string>& description) {
    // A movie that cannot be played leaves nothing of the previous one to play.
    if (m_audioPlayer)
        m_audioPlayer->pause();
    m_audioPlayer.reset();
    m_asset.reset();
    m_reader.reset();
    m_pendingSample.reset();
    m_isMultiviewVideo = false;
    m_isHDRVideo = false;
    m_isYCbCrDisplay = false;
    m_state = VideoReadState::Stopped;
    if (description)
        tellFailureLocked(*description);
}

bool VideoRead::loadVideoWithRequest(const VideoRequest& request) {
    std::lock_guard lock(m_mutex);
    if (m_reader && m_reader->status() == AssetReader::Status::Reading)
        m_reader->cancelReading();
    m_pendingSample.reset();
    m_reachedEnd = false;
    m_failure.reset();

    m_asset = request.asset;
    m_inverse = request.inverse;
    m_isCoercionBRRA = request.isCoercionBRRA;
    m_displayCode = request.HSBSCode;
    if (!m_asset) {
        logLine("Error creating asset reader: %s", "no movie given");
        failLoadLocked(std::nullopt);
        return false;
    }

    if (const Status loaded = m_asset->load(); !loaded.ok()) {
        logLine("Error creating asset reader: %s", loaded.error().description.c_str());
        failLoadLocked(loaded.error().description);
        return false;
    }

    const std::vector<AssetTrack> videoTracks = m_asset->tracksWithMediaType(MediaType::Video);
    if (videoTracks.empty()) {
        logLine("%s", "No video track found");
        failLoadLocked(std::string("it has no video track"));
        return false;
    }
    const AssetTrack& track = videoTracks.front();
    const std::shared_ptr<SpatialPlayView> view = playView();
    if (view)
        view->refreshDegrees(degreesFromVideoWithTrack(track));

    m_duration = m_asset->duration();
    m_frameRate = playbackFrameRate(track);
    m_isMultiviewVideo = track.hasMediaCharacteristic(MediaCharacteristic::ContainsStereoMultiviewVideo);
    m_isHDRVideo = track.hasMediaCharacteristic(MediaCharacteristic::ContainsHDRVideo);

    const int width = int(track.naturalSize.width);
    const int height = int(track.naturalSize.height);
    // Composed HDR frames hold both views side by side.
    if (m_isHDRVideo && !m_isCoercionBRRA)
        refreshBufferPool(m_displayCode != 0 ? width * 2 : width, height);
    else
        m_bufferPool.reset();

    // A standard-range movie stays in 4:2:0 up to a view that draws it, as
    // long as each view's half of a packed frame starts on a whole chroma
    // sample.
    bool yCbCrDisplay = view && view->takesYCbCrFrames() && !m_isHDRVideo && !m_isCoercionBRRA && width > 0 &&
                        height > 0 && width % 2 == 0 && height % 2 == 0;
    const std::optional<DisplayPacking> packing = displayPacking(m_displayCode);
    if (yCbCrDisplay && m_isMultiviewVideo && packing) {
        const PackedFrameSize packed = packing->frameSize(width, height);
        yCbCrDisplay =
            FrameJoin::canJoin(PixelFormat::YUV420BiPlanar8, packed.width, packed.height, packing->sideBySide());
    }
    m_isYCbCrDisplay = yCbCrDisplay;

    std::string why;
    std::unique_ptr<SegmentedVideoReader> reader =
        makeFrameReaderLocked(track, TimeRange{}, "Error creating asset reader", &why);
    if (!reader) {
        failLoadLocked(why);
        return false;
    }

    if (m_audioPlayer)
        m_audioPlayer->pause();
    const PlaybackAudio::Factory factory = m_audioFactory;
    m_audioPlayer = factory ? factory(m_asset) : PlaybackAudio::make(m_asset);
    if (!m_audioPlayer)
        m_audioPlayer = PlaybackAudio::makeSilent();

    m_state = VideoReadState::Loaded;

    // Work buffers: the first one frame, the second what the display code packs.
    int secondWidth = width;
    int secondHeight = height;
    if (m_displayCode == 4 && m_isMultiviewVideo)
        secondHeight = height * 2;
    else if (m_displayCode == 2 && m_isMultiviewVideo)
        secondWidth = width * 2;
    m_metalHandle.refreshBuffer(width, height, secondWidth, secondHeight);
    m_displayPool.reset();
    if (view) {
        const bool packed = m_displayCode == 2 || m_displayCode == 4;
        view->refreshViewport(packed ? Size{double(secondWidth), double(secondHeight)}
                                     : Size{double(width), double(height)});
    }

    setupReader(m_frameRate);

    if (view) {
        view->setDisplayCode(m_displayCode);
        view->setIsHDRVideo(m_isHDRVideo);
    }

    m_reader = std::move(reader);
    const bool started = m_reader->startReading();
    if (started) {
        playVideoBufferLocked(false);
    } else {
        // Said here, once: the failed reader goes, so no tick meets it again.
        const auto error = m_reader->error();
        const std::string description = error ? error->description : std::string("reading did not start");
        logLine("Error creating asset reader: %s", description.c_str());
        keepFailureLocked(description);
        m_state = VideoReadState::Stopped;
    }

    if (view) {
        std::weak_ptr<VideoRead> weakSelf = weak_from_this();
        std::weak_ptr<SpatialPlayView> weakView = view;
        view->setRefreshSpatial([weakSelf, weakView](double seconds) {
            const std::shared_ptr<VideoRead> self = weakSelf.lock();
            if (!self)
                return;
            self->m_readerQueue.async([weakSelf, weakView, seconds] {
                std::shared_ptr<VideoRead> reader = weakSelf.lock();
                if (!reader)
                    return;
                {
                    std::lock_guard lock(reader->m_mutex);
                    // The frame at the play time is drawn again at the new size.
                    // A seek leaves the picture and the sound standing: a movie
                    // that was playing plays on, both together, from there.
                    // A movie that could not be read is not read again for a
                    // new size: only the user's play, seek or reload try again.
                    // The play time is read here, under the lock: a seek that
                    // drew its frame since the refresh was asked for has moved
                    // it, and that frame is the one to draw again.
                    const std::shared_ptr<SpatialPlayView> shown = weakView.lock();
                    const double at = shown ? shown->playTime() : seconds;
                    const bool wasPlaying = reader->m_state == VideoReadState::Playing;
                    if (reader->m_asset && !reader->m_failure) {
                        reader->seekVideoTime(at);
                        if (wasPlaying && reader->m_state == VideoReadState::Loaded) {
                            if (reader->m_audioPlayer)
                                reader->m_audioPlayer->play();
                            reader->m_state = VideoReadState::Playing;
                        }
                    }
                }
                // Should this be the last hold on the reader, it must not end
                // on its own queue, which cannot wait for itself.
                MainQueue::shared().async([reader = std::move(reader)] {});
            });
        });
    }
    return started;
}

// ---------------------------------------------------------------------------
// Timer

void VideoRead::setupReader(float frameRate) {
    const double rate = usableFrameRate(frameRate) ? frameRate : kFallbackFrameRate;
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    const uint64_t generation = ++m_timerGeneration;
    const Clock::time_point start = Clock::now();
    m_readerQueue.async([this, generation, start, interval] { tick(generation, start, interval, 0); });
}

void VideoRead::scheduleTick(uint64_t generation, Clock::time_point start, Clock::duration interval,
                             int64_t index) {
    const Clock::time_point now = Clock::now();
    Clock::time_point due = start + interval * index;
    if (due <= now) {
        // Ticks were missed (a slow frame, a long wait for the lock): they
        // fold into the next one still ahead rather than firing in a burst.
        index = (now - start) / interval + 1;
        due = start + interval * index;
    }
    const auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(std::max(due - now, Clock::duration(0)));
    m_readerQueue.asyncAfter(delay, [this, generation, start, interval, index] {
        tick(generation, start, interval, index);
    });
}

void VideoRead::tick(uint64_t generation, Clock::time_point start, Clock::duration interval, int64_t index) {
    if (generation != m_timerGeneration)
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_reader) {
            if (const auto error = m_reader->error())
                failReaderLocked(error->description);
        }
        if (m_reader) {
            if (m_state == VideoReadState::Playing) {
                const AssetReader::Status status = m_reader->status();
                if (status == AssetReader::Status::Reading)
                    playVideoBufferLocked(true);
                else if (status == AssetReader::Status::Completed && !m_pendingSample)
                    reachedEndLocked();  // a seek took the last frame
            }
        }
    }
    if (generation == m_timerGeneration)
        scheduleTick(generation, start, interval, index + 1);
}

// ---------------------------------------------------------------------------
// Frames

void VideoRead::playVideoBuffer() {
    std::lock_guard lock(m_mutex);
    playVideoBufferLocked(true);
}

void VideoRead::playVideoBufferLocked(bool followAudioClock) {
    if (!m_reader)
        return;
    const std::optional<MediaTime> heard =
        followAudioClock && m_audioPlayer ? m_audioPlayer->currentTime() : std::nullopt;

    std::optional<AssetReaderSample> sample;
    if (!heard || !heard->isNumeric()) {
        // The picture keeps its own time: one frame a tick.
        if (m_pendingSample) {
            sample = std::move(m_pendingSample);
            m_pendingSample.reset();
        } else {
            sample = m_reader->copyNextSampleBuffer();
        }
    } else {
        // Follow the sound: show the frame it has reached, skipping those it
        // has passed and holding back one it has not reached yet.
        const double soundSeconds = heard->seconds();
        const double frameSeconds = 1.0 / double(m_frameRate);
        for (int skipped = 0; skipped <= kMostFramesSkippedPerTick; ++skipped) {
            if (!m_pendingSample)
                m_pendingSample = m_reader->copyNextSampleBuffer();
            if (!m_pendingSample)
                break;
            const double frameTime = presentationSeconds(*m_pendingSample);
            if (frameTime > soundSeconds + frameSeconds / 2)
                break;
            sample = std::move(m_pendingSample);
            m_pendingSample.reset();
            if (frameTime + frameSeconds > soundSeconds)
                break;
        }
    }

    double seconds = 0;
    if (sample) {
        seconds = presentationSeconds(*sample);
        drawSampleLocked(*sample, true);
    }
    if (!m_pendingSample && m_reader && m_reader->status() == AssetReader::Status::Completed)
        reachedEndLocked();
    logLine("currentTime:%f", seconds);
}

void VideoRead::reachedEndLocked() {
    m_state = VideoReadState::Paused;
    m_reachedEnd = true;
    const double durationSeconds = m_duration.isNumeric() ? m_duration.seconds() : 0;
    double playTime = durationSeconds;
    if (const std::shared_ptr<SpatialPlayView> view = playView()) {
        view->setPlayTime(durationSeconds);
        playTime = view->playTime();
    }
    if (m_audioPlayer)
        m_audioPlayer->pause();
    // Ready for the next play, which starts again from the beginning.
    setupAssetReaderWithTimeRange(TimeRange{MediaTime::zero(), MediaTime::zero()});
    callTimeCallback(playTime);
    logLine("AVAssetReaderStatusCompleted:%f", playTime);
}

void VideoRead::drawSampleLocked(const AssetReaderSample& sample, bool syncTime) {
    const double seconds = presentationSeconds(sample);
    if (m_isMultiviewVideo) {
        const TaggedBufferGroup& group = sample.taggedBufferGroup;
        if (m_displayCode == 0) {
            // The first view, which is all that is decoded for this code.
            PixelBufferRef first = group.empty() ? nullptr : group.front().buffer;
            if (!first && sample.sampleBuffer)
                first = sample.sampleBuffer->imageBuffer();
            if (first)
                playSpatialVideoBuffer(first, nullptr, seconds, syncTime);
            return;
        }
        if (group.empty()) {
            // The reader packed the views as the display code asks.
            if (sample.sampleBuffer && sample.sampleBuffer->imageBuffer())
                playSpatialVideoBuffer(sample.sampleBuffer->imageBuffer(), nullptr, seconds, syncTime);
            return;
        }
        PixelBufferRef left = viewBuffer(group, StereoView::Left, 0);
        PixelBufferRef right = viewBuffer(group, StereoView::Right, 1);
        if (left == right)
            right = nullptr;
        if (m_inverse && right)
            std::swap(left, right);
        playSpatialVideoBuffer(left, right, seconds, syncTime);
        return;
    }
    playSpatialVideoBuffer(sample.sampleBuffer ? sample.sampleBuffer->imageBuffer() : nullptr, nullptr, seconds,
                           syncTime);
}

PixelBufferRef VideoRead::copyForDisplayLocked(const PixelBufferRef& composed) {
    if (!composed)
        return nullptr;
    if (!m_displayPool || m_displayPool->attributes().width != composed->width() ||
        m_displayPool->attributes().height != composed->height() ||
        m_displayPool->attributes().pixelFormat != composed->format()) {
        PixelBufferPool::Attributes attributes;
        attributes.pixelFormat = composed->format();
        attributes.width = composed->width();
        attributes.height = composed->height();
        auto pool = PixelBufferPool::create(attributes);
        m_displayPool = pool.ok() ? pool.value() : nullptr;
    }
    if (!m_displayPool)
        return nullptr;
    auto copy = m_displayPool->createPixelBuffer();
    if (!copy.ok())
        return nullptr;
    PixelBuffer& destination = *copy.value();
    for (int plane = 0; plane < composed->planeCount(); ++plane) {
        const size_t rowBytes = std::min(composed->bytesPerRow(plane), destination.bytesPerRow(plane));
        for (int y = 0; y < composed->planeHeight(plane); ++y)
            std::memcpy(destination.row(plane, y), composed->row(plane, y), rowBytes);
    }
    destination.attachments() = composed->attachments();
    return copy.value();
}

PixelBufferRef VideoRead::composeLocked(const PixelBufferRef& leftBuffer, const PixelBufferRef& rightBuffer) {
    // The merge writes a work buffer of the reader's stage; what the view gets
    // is a copy taken before the next merge can write it again.
    // Both views of a two-view movie in BGRA or 8-bit 4:2:0 join straight
    // into a frame of the view's own (rows copied plane by plane for the full
    // layouts, each view halved for the half ones), with no work buffer and
    // no copy after.
    const PixelFormat format = leftBuffer ? leftBuffer->format() : PixelFormat::Unset;
    const std::optional<DisplayPacking> packing = displayPacking(m_displayCode);
    if (m_isMultiviewVideo && leftBuffer && rightBuffer &&
        (format == PixelFormat::BGRA32 || format == PixelFormat::YUV420BiPlanar8) &&
        rightBuffer->format() == format && leftBuffer->width() == rightBuffer->width() &&
        leftBuffer->height() == rightBuffer->height() && packing) {
        const bool sideBySide = packing->sideBySide();
        const auto [width, height] = packing->frameSize(leftBuffer->width(), leftBuffer->height());
        if (!m_displayJoin || m_displayJoin->width() != width || m_displayJoin->height() != height ||
            m_displayJoin->sideBySide() != sideBySide || m_displayJoin->format() != format)
            m_displayJoin = std::make_unique<FrameJoin>(format, width, height, sideBySide);
        if (PixelBufferRef joined = m_displayJoin->join(*leftBuffer, *rightBuffer)) {
            joined->attachments() = leftBuffer->attachments();
            return joined;
        }
    }
    return m_metalHandle.commandQueue()->run([&]() -> PixelBufferRef {
        PixelBufferRef merged;
        if (m_displayCode == 2 || m_displayCode == 4) {
            merged = m_metalHandle.mergePixelBuffers(leftBuffer, rightBuffer, m_displayCode == 4);
        } else {
            MergeParameters parameters;
            parameters.sideBySide = m_displayCode != 3;
            parameters.half = true;
            merged = m_metalHandle.mergePixelBuffer(leftBuffer, rightBuffer, parameters);
        }
        return copyForDisplayLocked(merged);
    });
}

void VideoRead::playSpatialVideoBuffer(const PixelBufferRef& leftBuffer, const PixelBufferRef& rightBuffer,
                                       double currentTime, bool syncTime) {
    std::lock_guard lock(m_mutex);
    const bool hdrRoad = m_isHDRVideo && !m_isCoercionBRRA;
    const std::shared_ptr<SpatialPlayView> view = playView();
    if (rightBuffer) {
        if (hdrRoad) {
            PixelBufferRef merged;
            if (leftBuffer && leftBuffer->format() == PixelFormat::YUV420BiPlanar10) {
                merged = MetalHandle::mergeHDRPixelBuffers(leftBuffer, rightBuffer, m_bufferPool);
                if (merged) {
                    // The picture's colour description travels with it.
                    const PixelBufferAttachments& source = leftBuffer->attachments();
                    merged->attachments().colorPrimaries = source.colorPrimaries;
                    merged->attachments().transferFunction = source.transferFunction;
                    merged->attachments().yCbCrMatrix = source.yCbCrMatrix;
                    merged->attachments().cleanAperture = source.cleanAperture;
                    merged->attachments().pixelAspectRatio = source.pixelAspectRatio;
                }
            } else {
                merged = composeLocked(leftBuffer, rightBuffer);
            }
            displayHDRPixelBuffer(merged, currentTime);
        } else {
            const PixelBufferRef merged = composeLocked(leftBuffer, rightBuffer);
            if (view && merged)
                view->renderPixelBuffer(merged, currentTime);
        }
    } else if (hdrRoad) {
        displayHDRPixelBuffer(leftBuffer, currentTime);
    } else if (view && leftBuffer) {
        view->renderPixelBuffer(leftBuffer, currentTime);
    }
    if (syncTime)
        callTimeCallback(currentTime);
}

void VideoRead::displayHDRPixelBuffer(const PixelBufferRef& pixelBuffer, double currentTime) {
    if (!pixelBuffer)
        return;
    // The display layer takes a frame only with a description of its format:
    // its pixel format and the size it is shown at, which a pixel aspect
    // ratio that is not a positive number leaves without meaning.
    const double aspect = pixelBuffer->attachments().pixelAspectRatio;
    if (pixelBuffer->format() == PixelFormat::Unset || !std::isfinite(aspect) || aspect <= 0) {
        logLine("%s", "Failed to create video format description");
        return;
    }
    float frameRate = 0;
    {
        std::lock_guard lock(m_mutex);
        frameRate = m_frameRate;
    }
    const double rate = usableFrameRate(frameRate) ? frameRate : kFallbackFrameRate;
    // One frame's duration, stamped at the current time on a timescale of the
    // frame rate (in thousandths, so that 29.97 stays 29.97).
    const auto timescale = int32_t(std::lround(rate * 1000));
    SampleTiming timing;
    timing.duration = MediaTime::make(1000, timescale);
    timing.presentationTimeStamp = MediaTime::fromSeconds(currentTime, timescale);
    SampleBufferRef sample = SampleBuffer::makeWithImage(pixelBuffer, timing);
    if (!sample) {
        logLine("%s", "Failed to create sample buffer");
        return;
    }
    if (const std::shared_ptr<SpatialPlayView> view = playView())
        view->renderHDRSampleBuffer(std::move(sample), currentTime);
}

// ---------------------------------------------------------------------------
// Play, pause, stop, seek

void VideoRead::startReader() {
    std::lock_guard lock(m_mutex);
    if (!m_asset)
        return;  // nothing loaded
    const double durationSeconds = m_duration.isNumeric() ? m_duration.seconds() : 0;
    const std::shared_ptr<SpatialPlayView> view = playView();
    if (m_reachedEnd || (view && view->playTime() == durationSeconds))
        seekReaderTimeLocked(0);
    else if (!m_reader)
        seekReaderTimeLocked(view ? view->playTime() : 0);  // a failed reader went: try again from here
    if (m_audioPlayer)
        m_audioPlayer->play();
    m_state = VideoReadState::Playing;
}

void VideoRead::cancelReader() {
    std::lock_guard lock(m_mutex);
    m_state = VideoReadState::Paused;
    if (m_audioPlayer)
        m_audioPlayer->pause();
}

void VideoRead::stopReader() {
    std::lock_guard lock(m_mutex);
    m_state = VideoReadState::Stopped;
    m_reader.reset();
    m_asset.reset();
    m_pendingSample.reset();
    m_reachedEnd = false;
    m_isMultiviewVideo = false;
    m_isHDRVideo = false;
    if (m_audioPlayer)
        m_audioPlayer->pause();
}

bool VideoRead::setupAssetReaderWithTimeRange(TimeRange timeRange) {
    std::lock_guard lock(m_mutex);
    m_reader.reset();
    m_pendingSample.reset();
    if (!m_asset)
        return false;
    if (const Status loaded = m_asset->load(); !loaded.ok()) {
        logLine("Error creating AVAssetReader: %s", loaded.error().description.c_str());
        return false;
    }
    const std::vector<AssetTrack> videoTracks = m_asset->tracksWithMediaType(MediaType::Video);
    if (videoTracks.empty()) {
        logLine("%s", "No video track found");
        return false;
    }
    const AssetTrack& track = videoTracks.front();
    m_isMultiviewVideo = track.hasMediaCharacteristic(MediaCharacteristic::ContainsStereoMultiviewVideo);
    m_reader = makeFrameReaderLocked(track, timeRange, "Error creating AVAssetReader");
    return m_reader != nullptr;
}

void VideoRead::seekReaderTime(double seconds) {
    std::lock_guard lock(m_mutex);
    seekReaderTimeLocked(seconds);
}

double VideoRead::seekReaderTimeLocked(double seconds) {
    if (m_reader && m_reader->status() == AssetReader::Status::Reading)
        m_reader->cancelReading();
    m_pendingSample.reset();
    m_reachedEnd = false;
    if (!m_asset) {
        m_reader.reset();
        m_state = VideoReadState::Stopped;
        return 0;
    }
    const double durationSeconds = m_duration.isNumeric() ? std::max(m_duration.seconds(), 0.0) : 0.0;
    // Inside the movie: a time before the start or after the end would make
    // a range of negative length.
    const double target = std::isfinite(seconds) ? std::clamp(seconds, 0.0, durationSeconds) : 0.0;
    const MediaTime start = MediaTime::fromSeconds(target, kSeekTimescale);
    if (m_audioPlayer) {
        // The picture stands still after a seek; so does the sound.
        m_audioPlayer->pause();
        m_audioPlayer->seek(start);
    }
    const MediaTime length = MediaTime::fromSeconds(durationSeconds - target, kSeekTimescale);
    const bool started = setupAssetReaderWithTimeRange(TimeRange{start, length}) && m_reader->startReading();
    m_state = started ? VideoReadState::Loaded : VideoReadState::Stopped;
    return target;
}

void VideoRead::seekVideoTime(double seconds) {
    std::lock_guard lock(m_mutex);
    const double target = seekReaderTimeLocked(seconds);
    if (!m_asset || !m_reader || m_state != VideoReadState::Loaded)
        return;
    // The frame on screen at the time sought: one that ends there has gone.
    std::optional<AssetReaderSample> sample = m_reader->copyNextSampleBuffer();
    const double frameSeconds = 1.0 / double(m_frameRate);
    while (sample && sample->sampleBuffer) {
        const MediaTime length = sample->sampleBuffer->duration();
        const double end =
            presentationSeconds(*sample) + (length.isNumeric() && length.seconds() > 0 ? length.seconds() : frameSeconds);
        if (end > target + kTimeTolerance)
            break;
        std::optional<AssetReaderSample> next = m_reader->copyNextSampleBuffer();
        if (!next)
            break;
        sample = std::move(next);
    }
    if (sample)
        drawSampleLocked(*sample, false);
}

void VideoRead::seekThroughQueue(double seconds, OperationQueue& queue) {
    m_seeksTold->fetch_add(1);
    if (const TimeCallback callback = timeCallback())
        callback(seconds);
    queue.cancelAllOperations();
    std::weak_ptr<VideoRead> weakSelf = weak_from_this();
    queue.addOperation([weakSelf, seconds] {
        if (const std::shared_ptr<VideoRead> self = weakSelf.lock())
            self->seekVideoTime(seconds);
    });
}

void VideoRead::clean() {
    std::lock_guard lock(m_mutex);
    if (m_audioPlayer)
        m_audioPlayer->pause();
    m_audioPlayer.reset();
    m_asset.reset();
    m_reader.reset();
    m_pendingSample.reset();
    m_inverse = false;
    m_bufferPool.reset();
    m_displayPool.reset();
    m_metalHandle.cleanBuffer();
}

// ---------------------------------------------------------------------------
// Sample-generator road

std::optional<Error> VideoRead::loadVideoWithURL(const std::string& path) {
    std::lock_guard lock(m_mutex);
    const AssetRef asset = Asset::assetWithPath(path);
    const std::vector<AssetTrack> videoTracks = asset->tracksWithMediaType(MediaType::Video);
    auto generator = SampleBufferGenerator::create(asset);
    if (videoTracks.empty() || !generator.ok()) {
        logLine("%s", "No video track found");
        return spatialEngineError(SpatialEngineErrorCode::noVideoTrack);
    }
    const AssetTrack& track = videoTracks.front();
    const std::vector<AssetTrack> audioTracks = asset->tracksWithMediaType(MediaType::Audio);
    m_asset = asset;
    m_bufferGenerator = generator.value();
    m_duration = asset->duration();
    m_frameRate = playbackFrameRate(track);
    m_isMultiviewVideo = track.hasMediaCharacteristic(MediaCharacteristic::ContainsStereoMultiviewVideo);
    const int width = int(track.naturalSize.width);
    const int height = int(track.naturalSize.height);
    m_metalHandle.refreshBuffer(width, height, width * 2, height);

    m_decompressionSession.reset();
    const std::optional<VideoFormatDescription> description = m_bufferGenerator->formatDescription(track);
    const std::optional<SampleCursor> first = m_bufferGenerator->makeSampleCursorAtFirstSampleInDecodeOrder(track);
    const std::optional<SampleCursor> last = m_bufferGenerator->makeSampleCursorAtLastSampleInDecodeOrder(track);
    if (description && first && last) {
        DecompressionSettings settings;
        settings.pixelFormat = PixelFormat::BGRA32;
        settings.enableHardwareAcceleratedDecoder = true;
        settings.generatePerFrameHDRDisplayMetadata = true;
        // Both layers are asked for; a stream with one has only its base view.
        settings.requestedLayerIds = {0, 1};
        auto session = DecompressionSession::create(*description, settings);
        if (session.ok())
            m_decompressionSession = std::move(session.value());
        else
            logLine("Error creating decompression session: %s", session.error().description.c_str());
    }
    if (!m_decompressionSession) {
        m_bufferGenerator.reset();
        return spatialEngineError(SpatialEngineErrorCode::decoderInitFailed);
    }
    if (m_isMultiviewVideo)
        (void)m_decompressionSession->setRequestedLayerIds({0, 1});

    m_videoRequest.emplace(*first);
    m_lastCursor = last;
    m_audioRequest.reset();
    m_videoStep = 1;
    m_audioStep = 0;
    if (!audioTracks.empty()) {
        if (const auto audioFirst = m_bufferGenerator->makeSampleCursorAtFirstSampleInDecodeOrder(audioTracks.front())) {
            m_audioRequest.emplace(*audioFirst);
            // One video frame's worth of sound, in the sound's own time scale.
            const MediaTime start = audioFirst->presentationTimeStamp();
            const double rate = usableFrameRate(m_frameRate) ? m_frameRate : kFallbackFrameRate;
            if (start.isNumeric())
                m_audioStep = int64_t((1.0 / rate) * start.timescale);
            m_audioTime = start;
        }
    }
    m_generatorEnded = false;
    setupReader(m_frameRate);
    return std::nullopt;
}

std::optional<Error> VideoRead::fetchVideoSampleBuffer(const FetchBlock& block) {
    std::lock_guard lock(m_mutex);
    if (!m_bufferGenerator || !m_videoRequest || m_generatorEnded) {
        Error error = Error::make(ErrorKind::InvalidInput, m_bufferGenerator ? "No more video samples"
                                                                             : "No movie loaded on this road");
        if (block)
            block(nullptr, nullptr, error);
        return error;
    }
    std::optional<Error> error;
    SampleBufferRef video;
    SampleBufferRef audio;
    auto videoSample = m_bufferGenerator->createSampleBufferForRequest(*m_videoRequest);
    if (videoSample.ok())
        video = videoSample.value();
    else
        error = videoSample.error();
    if (m_audioRequest) {
        auto audioSample = m_bufferGenerator->createSampleBufferForRequest(*m_audioRequest);
        if (audioSample.ok())
            audio = audioSample.value();
        else if (!error)
            error = audioSample.error();
    }
    // The sample just handed out was the last one: the movie has ended.
    if (m_lastCursor && m_videoRequest->startCursor.compareInDecodeOrder(*m_lastCursor) >= 0) {
        m_generatorEnded = true;
        m_state = VideoReadState::Paused;
    }
    m_videoRequest->startCursor.stepInDecodeOrderByCount(m_videoStep);
    if (m_audioRequest && m_audioStep > 0 && m_audioTime.isNumeric()) {
        // The sound's samples need not last a frame: the cursor goes to the
        // sample playing one frame further on, counted from where the sound
        // should stand rather than from its sample's start.
        m_audioTime = m_audioTime + MediaTime::make(m_audioStep, m_audioTime.timescale);
        const MediaTime now = m_audioRequest->startCursor.presentationTimeStamp();
        if (now.isNumeric())
            m_audioRequest->startCursor.stepByPresentationTime(m_audioTime - now);
    }
    if (block)
        block(video, audio, error);
    return error;
}

void VideoRead::displayFileBuffer(const SampleBufferRef& videoSample, const SampleBufferRef& audioSample,
                                  const DisplayCompletion& completion) {
    std::lock_guard lock(m_mutex);
    if (!m_decompressionSession)
        return;
    const bool multiview = m_isMultiviewVideo;
    const DecompressionSession::OutputHandler handler = [&](int status, const std::optional<DecodedFrame>& frame) {
        if (status != 0 || !frame) {
            logLine("解码帧失败status :%d ", status);
            return;
        }
        if (!completion)
            return;
        if (multiview) {
            const TaggedBufferGroup& group = frame->taggedBufferGroup;
            if (group.size() < 2)
                return;
            completion(group[0].buffer, group[1].buffer, audioSample, frame->presentationTimeStamp);
        } else {
            completion(frame->imageBuffer, nullptr, audioSample, frame->presentationTimeStamp);
        }
    };
    const Status submitted = m_decompressionSession->decodeFrame(videoSample, handler);
    if (!submitted.ok()) {
        logLine("解码视频帧失败:%s", submitted.error().description.c_str());
        return;
    }
    // After the last sample, the frames the decoder still holds come out too.
    if (m_lastCursor && videoSample && videoSample->timing().decodeTimeStamp.isNumeric() &&
        sameTime(videoSample->timing().decodeTimeStamp, m_lastCursor->decodeTimeStamp()))
        (void)m_decompressionSession->finishDelayedFrames(handler);
}

bool VideoRead::isKeyFrameBuffer(const SampleBufferRef& sampleBuffer) {
    if (!sampleBuffer || sampleBuffer->kind() == SampleBuffer::Kind::Unset)
        return false;
    if (sampleBuffer->kind() != SampleBuffer::Kind::Encoded)
        return true;  // decoded pictures and sound depend on nothing before them
    return sampleBuffer->encodedData() && sampleBuffer->encodedData()->isKeyFrame;
}

void VideoRead::start() {
    std::lock_guard lock(m_mutex);
    if (m_decompressionSession && m_asset && m_bufferGenerator)
        m_state = VideoReadState::Playing;
}

}  // namespace lumo
