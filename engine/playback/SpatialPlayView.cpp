/*
 * Holds the newest frame to display, and the viewport to draw it in, for a renderer that fetches
 * them. Standard frames enter through renderPixelBuffer; HDR frames are first tone mapped into a
 * pooled BGRA buffer by renderHDRSampleBuffer. Both end in showFrame, which fills a single slot,
 * so a frame not yet taken is replaced rather than queued. The change handler is then called, and
 * takeNewestFrame empties the slot. m_mutex guards the slot, sizes, pool and stored callbacks, and
 * is released before a callback runs.
 */
#include "playback/SpatialPlayView.h"

#include "media/Log.h"
#include "dispatch/MainQueue.h"

#include <chrono>
#include <cmath>

namespace lumo {

namespace {

// How long after a size change the frame is redrawn, so that the new
// drawable is in place first.
constexpr std::chrono::milliseconds kRefreshDelay{50};
constexpr std::chrono::milliseconds kPhoneRefreshDelay{250};

std::mutex deviceModelMutex;
// Built on first use. The reference may be used only while deviceModelMutex is held.
std::string& deviceModelStore() {
    static std::string model;
    return model;
}

// isfinite also rejects NaN and infinity, which would otherwise spread through the aspect ratios.
bool usableSize(Size size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

}  // namespace

SpatialPlayView::SpatialPlayView() {
    // Gives viewport() a value that matches the initial sizes before the first size change
    // arrives.
    m_viewport = calculateCenteredViewportForTextureSize(m_texturesSize, m_drawableSize);
}

void SpatialPlayView::setIsHDRVideo(bool isHDRVideo) {
    m_isHDRVideo = isHDRVideo;
    // Flush what the HDR road still holds.
    std::lock_guard lock(m_mutex);
    // Drops a waiting HDR frame whichever way the flag is set; a waiting standard frame stays.
    if (m_newestFrame && m_newestFrame->isHDR)
        m_newestFrame.reset();
}

void SpatialPlayView::setRefreshSpatial(RefreshSpatial refreshSpatial) {
    std::lock_guard lock(m_mutex);
    m_refreshSpatial = std::move(refreshSpatial);
}

void SpatialPlayView::renderPixelBuffer(const PixelBufferRef& pixelBuffer, double playTime) {
    // The time goes first, because showFrame stamps the frame with the play time.
    setPlayTime(playTime);
    renderPixelBuffer(pixelBuffer);
}

void SpatialPlayView::renderPixelBuffer(const PixelBufferRef& pixelBuffer) {
    // Only BGRA frames, and 4:2:0 ones on a screen that converts them, can be
    // drawn; anything else is skipped, as a frame without a texture is.
    if (!pixelBuffer)
        return;
    const PixelFormat format = pixelBuffer->format();
    if (format != PixelFormat::BGRA32 && !(format == PixelFormat::YUV420BiPlanar8 && m_takesYCbCrFrames))
        return;
    showFrame(pixelBuffer, false);
}

void SpatialPlayView::renderHDRSampleBuffer(SampleBufferRef sampleBuffer, double playTime) {
    setPlayTime(playTime);
    {
        // Whatever the HDR road still held is superseded.
        std::lock_guard lock(m_mutex);
        if (m_newestFrame && m_newestFrame->isHDR)
            m_newestFrame.reset();
    }
    const PixelBufferRef source = sampleBuffer ? sampleBuffer->imageBuffer() : nullptr;
    // Gives up this reference to the sample before the conversion; `source` keeps the picture
    // itself.
    sampleBuffer.reset();
    if (!source)
        return;

    PixelBufferPoolRef pool;
    {
        std::lock_guard lock(m_mutex);
        // The pool is kept while the frame size stays the same. If creation failed it is null, so
        // the next frame tries again.
        if (!m_toneMapPool || m_toneMapPool->attributes().width != source->width() ||
            m_toneMapPool->attributes().height != source->height()) {
            PixelBufferPool::Attributes attributes;
            attributes.pixelFormat = PixelFormat::BGRA32;
            attributes.width = source->width();
            attributes.height = source->height();
            attributes.colorPrimaries = ColorPrimaries::BT709;
            attributes.transferFunction = TransferFunction::BT709;
            attributes.yCbCrMatrix = YCbCrMatrix::BT709;
            auto made = PixelBufferPool::create(attributes);
            m_toneMapPool = made.ok() ? made.value() : nullptr;
        }
        // The local reference lets the buffer be created outside the lock, even if cleanBuffer
        // drops the member meanwhile.
        pool = m_toneMapPool;
    }
    // A null pool becomes an error result, so both failures share one log and exit.
    auto shown = pool ? pool->createPixelBuffer() : Result<PixelBufferRef>(Error::make(ErrorKind::InvalidInput, "no pool"));
    if (!shown.ok()) {
        logLine("videoLayer render Error:%s", shown.error().description.c_str());
        return;
    }
    Status mapped;
    {
        // A lock of its own lets one conversion run at a time without making takeNewestFrame or
        // the size methods wait on m_mutex.
        std::lock_guard lock(m_toneMapMutex);
        mapped = m_toneMapper.toneMap(*source, *shown.value());
    }
    if (!mapped.ok()) {
        logLine("videoLayer render Error:%s", mapped.error().description.c_str());
        return;
    }
    showFrame(shown.value(), true);
}

void SpatialPlayView::showFrame(PixelBufferRef buffer, bool isHDR) {
    {
        std::lock_guard lock(m_mutex);
        // The serial rises with every frame shown, taken or not, so a change in it reveals a new
        // frame even after the slot was emptied.
        m_newestFrame = DisplayFrame{std::move(buffer), m_playTime, ++m_frameSerial, isHDR};
    }
    notifyChange();
}

std::optional<DisplayFrame> SpatialPlayView::takeNewestFrame() {
    std::lock_guard lock(m_mutex);
    std::optional<DisplayFrame> frame = std::move(m_newestFrame);
    // A moved-from optional still counts as holding a value, so without the reset the next call
    // would return an empty shell as a frame.
    m_newestFrame.reset();
    return frame;
}

uint64_t SpatialPlayView::frameSerial() const {
    std::lock_guard lock(m_mutex);
    return m_frameSerial;
}

// The serial and sizes are kept, and the next HDR frame builds a new pool.
void SpatialPlayView::cleanBuffer() {
    std::lock_guard lock(m_mutex);
    m_newestFrame.reset();
    m_toneMapPool.reset();
}

void SpatialPlayView::refreshViewport(Size texturesSize) {
    {
        std::lock_guard lock(m_mutex);
        m_texturesSize = texturesSize;
        m_viewport = calculateCenteredViewportForTextureSize(m_texturesSize, m_drawableSize);
    }
    notifyChange();
}

Size SpatialPlayView::texturesSize() const {
    std::lock_guard lock(m_mutex);
    return m_texturesSize;
}

Viewport SpatialPlayView::viewport() const {
    std::lock_guard lock(m_mutex);
    return m_viewport;
}

Size SpatialPlayView::drawableSize() const {
    std::lock_guard lock(m_mutex);
    return m_drawableSize;
}

void SpatialPlayView::drawableSizeWillChange(Size drawableSize) {
    {
        std::lock_guard lock(m_mutex);
        m_drawableSize = drawableSize;
        m_viewport = calculateCenteredViewportForTextureSize(m_texturesSize, m_drawableSize);
    }
    notifyChange();
    // The reader redraws the frame at the play time once the new size is in place.
    std::weak_ptr<SpatialPlayView> weakSelf = weak_from_this();
    // Expired when no shared_ptr owns the view; the delayed redraw is then left out, as nothing
    // could tell whether the view still exists.
    if (weakSelf.expired())
        return;
    // The weak reference keeps a pending redraw from prolonging the view's life. Each size change
    // schedules its own redraw.
    MainQueue::shared().asyncAfter(refreshDelayForDeviceModel(deviceModel()), [weakSelf] {
        const std::shared_ptr<SpatialPlayView> self = weakSelf.lock();
        if (!self)
            return;
        RefreshSpatial refresh;
        {
            std::lock_guard lock(self->m_mutex);
            refresh = self->m_refreshSpatial;
        }
        // Runs on the copy, outside the lock, with the play time of this moment rather than that
        // of the size change.
        if (refresh)
            refresh(self->playTime());
    });
}

std::chrono::milliseconds SpatialPlayView::refreshDelayForDeviceModel(std::string_view deviceModel) {
    return deviceModel == "iPhone" ? kPhoneRefreshDelay : kRefreshDelay;
}

void SpatialPlayView::setDeviceModel(std::string deviceModel) {
    std::lock_guard lock(deviceModelMutex);
    deviceModelStore() = std::move(deviceModel);
}

// "iPhone15,2" gives "iPhone". Anything of another shape, such as "x86_64" or a name with nothing
// after the comma, comes back whole.
std::string SpatialPlayView::deviceModelForMachineIdentifier(std::string_view machineIdentifier) {
    // Letters, then the generation, a comma and the variant.
    const size_t letters = machineIdentifier.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const size_t comma = machineIdentifier.find(',');
    auto isDigits = [&](size_t from, size_t to) {
        // An empty run does not count as digits, so both the generation and the variant must be
        // present.
        if (from >= to)
            return false;
        for (size_t i = from; i < to; ++i)
            if (machineIdentifier[i] < '0' || machineIdentifier[i] > '9')
                return false;
        return true;
    };
    if (letters == 0 || letters == std::string_view::npos || comma == std::string_view::npos ||
        !isDigits(letters, comma) || !isDigits(comma + 1, machineIdentifier.size()))
        return std::string(machineIdentifier);
    return std::string(machineIdentifier.substr(0, letters));
}

std::string SpatialPlayView::deviceModel() {
    std::lock_guard lock(deviceModelMutex);
    return deviceModelStore();
}

void SpatialPlayView::refreshDegrees(int degrees) {
    // Just the value 180 counts as a half turn; -180 or 540 does not.
    m_isRotatedHalfTurn = degrees == 180;
    notifyChange();
}

Viewport SpatialPlayView::calculateCenteredViewportForTextureSize(Size textureSize, Size viewSize) {
    // Nothing to fit, or nowhere to fit it: an empty viewport rather than NaNs.
    if (!usableSize(textureSize) || !usableSize(viewSize))
        return Viewport{0, 0, 0, 0, 0, 1};
    const float textureAspect = float(textureSize.width / textureSize.height);
    const float viewAspect = float(viewSize.width / viewSize.height);
    double width = 0;
    double height = 0;
    // A picture wider than the view fills its width, any other its height. A 1920x1080 picture in
    // a 1000x1000 view becomes 1000 wide and 562.5 high, placed 218.75 from the top.
    if (textureAspect > viewAspect) {
        width = viewSize.width;
        height = viewSize.width / textureAspect;
    } else {
        width = viewSize.height * textureAspect;
        height = viewSize.height;
    }
    width = float(width);
    height = float(height);
    return Viewport{float((viewSize.width - width) / 2), float((viewSize.height - height) / 2), width, height, 0, 1};
}

void SpatialPlayView::didDisplayerWindow(DidDisplayer didDisplayer) {
    std::lock_guard lock(m_mutex);
    m_didDisplayer = std::move(didDisplayer);
}

void SpatialPlayView::didMoveToWindow(bool hasWindow) {
    if (!hasWindow)
        return;
    DidDisplayer didDisplayer;
    {
        std::lock_guard lock(m_mutex);
        // Copied out so that the callback runs without m_mutex held. It is called each time the
        // view gains a window.
        didDisplayer = m_didDisplayer;
    }
    if (!didDisplayer)
        return;
    didDisplayer();
    logLine("%s", "SpatialVideoPlayerView 视图显示在屏幕上");
}

void SpatialPlayView::setChangeHandler(ChangeHandler changeHandler) {
    std::lock_guard lock(m_handlerMutex);
    m_changeHandler = std::move(changeHandler);
}

void SpatialPlayView::notifyChange() {
    // The handler runs with this lock held, so setChangeHandler on another thread waits for a
    // running call to end, and the old handler is not called after it returns.
    std::lock_guard lock(m_handlerMutex);
    if (m_changeHandler)
        m_changeHandler();
}

}  // namespace lumo
