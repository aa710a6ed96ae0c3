/*
 * Routes the application's capture, conversion, photo and playback requests to the workers that
 * carry them out. Video frames, photo jobs, buffer resizes and movie conversions are posted to one
 * serial queue and run in the order they were called; audio, playback control, cancelling and the
 * live display run on the caller's thread. A recording goes prepare, start, frames, finish, with
 * m_isRuning set at start and cleared when the encoder reports back. The two side-by-side exports
 * use no worker: they build an ExportSession and hand it to runExport, which reports on the main
 * queue.
 */
#include "facade/LumoSpatialEngine.h"

#include "movie/ExportSession.h"
#include "video/HSBSEncode.h"
#include "photo/ImageEncode.h"
#include "dispatch/MainQueue.h"
#include "media/Log.h"
#include "facade/SpatialEngineError.h"
#include "stage/MetalHandle.h"
#include "playback/SpatialPlayView.h"
#include "video/VideoDecode.h"
#include "video/VideoEncode.h"
#include "playback/VideoRead.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <filesystem>

namespace lumo {

// The function-local static is initialised once even if several threads make the first call
// together. As the engine is never destroyed, queued tasks can capture a bare `this`.
LumoSpatialEngine& LumoSpatialEngine::shared() {
    static LumoSpatialEngine* engine = new LumoSpatialEngine;  // lives until the process ends
    return *engine;
}

LumoSpatialEngine::LumoSpatialEngine()
    : m_videoEncode(std::make_shared<lumo::VideoEncode>()),
      m_halfEncode(std::make_shared<lumo::HSBSEncode>()),
      m_videoDecode(std::make_shared<VideoDecode>()),
      m_VideoRead(std::make_shared<VideoRead>()),
      m_imageEncode(std::make_shared<ImageEncode>()),
      m_metalHandle(MetalHandle::sharedInstance()),
      m_operationQueue("com.LumoSpatialEngine.operationQueue"),
      m_dataQueue("com.LumoSpatialEngine.dataQueue") {
    // The engine is the delegate of both readers: through it they reach the movie writers and the
    // play view.
    m_VideoRead->setDelegate(this);
    m_videoDecode->setDelegate(this);
    // Asked once and cached. The getters read these plain bools without a lock, which holds
    // because nothing writes them after the constructor.
    m_isStereoVideoDecodeSupported = lumo::VideoEncode::isStereoVideoDecodeSupported();
    m_isStereoVideoEncodeSupported = lumo::VideoEncode::isStereoVideoEncodeSupported();
    logLine("当前设备是否可以进行立体视频编码:%d 解码:%d", int(m_isStereoVideoEncodeSupported),
            int(m_isStereoVideoDecodeSupported));
}

void LumoSpatialEngine::prepareEncodeWithSetting(std::shared_ptr<VideoSetting> setting) {
    m_dataQueue.async([this, setting = std::move(setting)]() mutable { m_videoEncode->prepareEncode(setting); });
}

void LumoSpatialEngine::startEncode() {
    // Set on the caller's thread before the task is queued, so isRuning() is already true when
    // this returns, even if the encoder has not started yet.
    m_isRuning = true;
    m_dataQueue.async([this] { m_videoEncode->startEncode(); });
}

void LumoSpatialEngine::refreshMetalBuffer(uint32_t width1, uint32_t height1, uint32_t width2, uint32_t height2) {
    // Queued so that the work buffers are not resized in the middle of another job on this queue.
    m_dataQueue.async([this, width1, height1, width2, height2] {
        m_metalHandle.refreshBuffer(int(width1), int(height1), int(width2), int(height2));
    });
}

void LumoSpatialEngine::refreshMetalBuffer(uint32_t width, uint32_t height) {
    m_dataQueue.async([this, width, height] { m_metalHandle.refreshBuffer(int(width), int(height)); });
}

void LumoSpatialEngine::encodeStereoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer,
                                                   std::optional<CameraCalibrationData> depthCameraCalibration) {
    m_dataQueue.async([this, leftBuffer = std::move(leftBuffer), rightBuffer = std::move(rightBuffer),
                       calibration = std::move(depthCameraCalibration)]() mutable {
        // The calibration pointer refers to the optional inside this closure, or is null when the
        // caller gave none. It is valid only until the task ends, so the encoder must copy
        // whatever it needs later.
        m_videoEncode->encodeMultiImageBuffer(std::move(leftBuffer), std::move(rightBuffer),
                                              calibration ? &*calibration : nullptr);
    });
}

void LumoSpatialEngine::encodeStereoVideoWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer) {
    m_dataQueue.async([this, leftBuffer = std::move(leftBuffer), rightBuffer = std::move(rightBuffer)]() mutable {
        m_videoEncode->encodeStereoVideoWithLeftBuffer(std::move(leftBuffer), std::move(rightBuffer));
    });
}

void LumoSpatialEngine::encodeStereoWithAudioBuffer(SampleBufferRef audioBuffer) {
    // Not queued, so audio has no fixed order against video frames that are still waiting on the
    // engine queue.
    m_videoEncode->encodeAudioBuffer(std::move(audioBuffer));
}

void LumoSpatialEngine::finishEncodeWithCompletionHandler(ErrorCompletion completion) {
    // Going through the same queue places the finish after every frame that was handed over before
    // this call.
    m_dataQueue.async([this, completion = std::move(completion)]() mutable {
        m_metalHandle.initializeRenderPipelineState();
        m_videoEncode->finishEncodeWithCompletionHandler([this, completion](std::optional<Error> error) {
            // Cleared before the completion runs, so a completion that checks isRuning() or starts
            // the next recording sees the engine idle. It is cleared with or without an error, and
            // also when there is no completion.
            m_isRuning = false;
            if (completion)
                completion(std::move(error));
        });
    });
}

// Takes the encoder's crop and shifts it left and up by m_offset, each axis limited on its own.
// With an origin x of 480, an offset of 100 gives 380, while an offset of 600 is cut to 480 and
// gives 0. The origin must not be negative, because converting a negative double to uint64_t is
// undefined.
Rect LumoSpatialEngine::videoCropBuffer(const PixelBufferRef& pixelBuffer, double scaleFactor) const {
    Rect rect = lumo::VideoEncode::videoCropBuffer(pixelBuffer, scaleFactor);
    // The offset never exceeds the crop's origin: the crop stays inside the zoomed frame.
    rect.x -= double(std::min<uint64_t>(m_offset.x, uint64_t(rect.x)));
    rect.y -= double(std::min<uint64_t>(m_offset.y, uint64_t(rect.y)));
    return rect;
}

// The largest offset that videoCropBuffer can apply in full is the crop's own origin, cut to whole
// pixels. The encoder's static crop is used here because the limit must not depend on the offset
// already set.
LumoSpatialEngine::Offset LumoSpatialEngine::maxOffsetWithBuffer(const SampleBufferRef& buffer,
                                                                 const SampleBufferRef& wideAngleBuffer) const {
    if (!buffer || !buffer->imageBuffer())
        return {};
    const double factor = m_metalHandle.scaleBufferFactor(buffer, wideAngleBuffer);
    const Rect rect = lumo::VideoEncode::videoCropBuffer(buffer->imageBuffer(), factor);
    return Offset{uint64_t(rect.x), uint64_t(rect.y)};
}

void LumoSpatialEngine::convertHEICBuffer(SampleBufferRef buffer, SampleBufferRef wideAngleBuffer,
                                          BufferPairCompletion completion) {
    m_dataQueue.async([this, buffer = std::move(buffer), wideAngleBuffer = std::move(wideAngleBuffer),
                       completion = std::move(completion)] {
        // Each failure still calls the completion, with two nulls, so the caller is not left
        // waiting.
        if (!buffer || !wideAngleBuffer || !buffer->imageBuffer() || !wideAngleBuffer->imageBuffer()) {
            if (completion)
                completion(nullptr, nullptr);
            return;
        }
        // The work buffers must have the output size before the resize below draws into them.
        m_metalHandle.refreshBuffer(3840, 2160);
        double factor = m_metalHandle.scaleBufferFactor(buffer, wideAngleBuffer);
        // Written as a negated comparison so that NaN is caught along with zero and negative
        // factors; `factor <= 0` would let NaN through.
        if (!(factor > 0))
            factor = 1.0;  // no focal lengths to match: no zoom
        const Rect rect = lumo::VideoEncode::videoCropBuffer(buffer->imageBuffer(), factor);
        PixelBufferRef out = m_metalHandle.resizeAndCropPixelBuffer(buffer->imageBuffer(), factor, rect);
        // Runs on the engine queue, so the next job waits until the completion returns.
        // displayMultiImageBuffer tests the result of the same resize for null, and a completion
        // should do so too.
        if (completion)
            completion(out, wideAngleBuffer->imageBuffer());
    });
}

void LumoSpatialEngine::videoTaggedBufferGroupForTimeStamp(MediaTime time) const {
    logLine("CMTime - value: %" PRId64 ", timescale: %d, flags: %u, epoch: %" PRId64, time.value, time.timescale,
            time.flags, time.epoch);
}

void LumoSpatialEngine::setDeviceModel(std::string deviceModel) {
    SpatialPlayView::setDeviceModel(std::move(deviceModel));
}

void LumoSpatialEngine::setMachineIdentifier(std::string_view machineIdentifier) {
    // Translates the identifier to a model first, so both setters end in the same place. The calls
    // are static and need no view to exist yet.
    SpatialPlayView::setDeviceModel(SpatialPlayView::deviceModelForMachineIdentifier(machineIdentifier));
}

void LumoSpatialEngine::setPlayView(const std::shared_ptr<SpatialPlayView>& playView) {
    // The lock guards the weak pointer itself, since the screen may replace the view while another
    // thread is asking for it.
    std::lock_guard lock(m_playViewMutex);
    m_playView = playView;
}

std::shared_ptr<SpatialPlayView> LumoSpatialEngine::playView() const {
    std::lock_guard lock(m_playViewMutex);
    // Returns a strong reference that keeps the view alive while the caller uses it, or null once
    // the screen has let it go.
    return m_playView.lock();
}

bool LumoSpatialEngine::loadVideoWithRequest(std::shared_ptr<VideoRequest> request, LoadCompletion completion) {
    m_dataQueue.async([this, request = std::move(request), completion = std::move(completion)] {
        // A null request loads nothing but is not reported as an error: the completion still
        // receives the reader in its current state.
        if (request)
            m_VideoRead->loadVideoWithRequest(*request);
        if (completion)
            completion(m_VideoRead);
    });
    return false;
}

void LumoSpatialEngine::play() {
    // Called directly, not queued, as are pause and stop. A play issued right after
    // loadVideoWithRequest can overtake the load, so wait for the load's completion first.
    m_VideoRead->startReader();
}

void LumoSpatialEngine::pause() {
    m_VideoRead->cancelReader();
}

void LumoSpatialEngine::stop() {
    m_VideoRead->stopReader();
}

void LumoSpatialEngine::seek(double seconds) {
    // The reader is given the operation queue and not the engine queue, which may be busy with a
    // long job.
    m_VideoRead->seekThroughQueue(seconds, m_operationQueue);
}

void LumoSpatialEngine::clean() {
    // The two readers are released before the work buffers and the view's buffer, so the sources
    // of frames go first.
    m_videoDecode->clean();
    m_VideoRead->clean();
    m_metalHandle.cleanBuffer();
    if (auto view = playView())
        view->cleanBuffer();
}

// Works on the caller's thread: zooms the first image to match the second, joins the two and gives
// the view a copy. A frame is dropped silently if the view is gone, an image is missing or a step
// yields null.
void LumoSpatialEngine::displayMultiImageBuffer(const SampleBufferRef& buffer, const SampleBufferRef& wideAngleBuffer) {
    auto view = playView();
    if (!view || !buffer || !wideAngleBuffer || !buffer->imageBuffer() || !wideAngleBuffer->imageBuffer())
        return;
    double factor = m_metalHandle.scaleBufferFactor(buffer, wideAngleBuffer);
    if (!(factor > 0))
        factor = 1.0;
    const PixelBufferRef& first = buffer->imageBuffer();
    const PixelBufferRef& second = wideAngleBuffer->imageBuffer();
    // Read once, so that the buffer size and the join below agree on the layout even if the view's
    // code changes meanwhile. For 1920x1080 frames, code 3 asks for a joined buffer of 1920x2160.
    const int64_t code = view->displayCode();
    const bool vertical = code == 3 || code == 4;
    // The join needs room for both frames: twice the width, or for the
    // over-under codes twice the height.
    if (vertical)
        m_metalHandle.refreshBuffer(first->width(), first->height(), first->width(), first->height() * 2);
    else
        m_metalHandle.checkDisplayBuffer(first);
    // This is the member function, so the user offset applies here; convertHEICBuffer uses the
    // encoder's static crop without it.
    const Rect rect = videoCropBuffer(first, factor);
    PixelBufferRef cropped = m_metalHandle.resizeAndCropPixelBuffer(first, factor, rect);
    PixelBufferRef merged = cropped ? m_metalHandle.mergePixelBuffers(cropped, second, vertical) : nullptr;
    if (!merged)
        return;
    // The view keeps what it is given and draws it later: hand it a copy of
    // the shared work buffer.
    PixelBufferRef copy = PixelBuffer::create(merged->format(), merged->width(), merged->height());
    if (!copy)
        return;
    // Copies each plane in one block, row padding included. This relies on the copy having the
    // same row stride as the source, which is why it is created with the same format and size. A
    // plane of 3840 bytes per row and 1080 rows moves 4,147,200 bytes; the size_t cast keeps that
    // product out of int arithmetic.
    for (int plane = 0; plane < merged->planeCount(); ++plane)
        std::copy(merged->data(plane), merged->data(plane) + merged->bytesPerRow(plane) * size_t(merged->planeHeight(plane)),
                  copy->data(plane));
    view->renderPixelBuffer(copy);
}

void LumoSpatialEngine::creatDualWideHEICUltraWide(Image ultraWideImage, Image wideAngleImage,
                                                   std::shared_ptr<ImageSetting> setting,
                                                   ErrorCompletion completion) {
    // The closure owns the images and shares the setting, so the caller may drop its own
    // references at once. The setting is not copied: changes made to it before the job runs will
    // be seen by the job.
    m_dataQueue.async([this, ultraWideImage = std::move(ultraWideImage), wideAngleImage = std::move(wideAngleImage),
                       setting = std::move(setting), completion = std::move(completion)]() mutable {
        m_imageEncode->creatDualWideHEICUltraWide(ultraWideImage, wideAngleImage, setting, std::move(completion));
    });
}

void LumoSpatialEngine::creatDualWideHEICUltraWide(SampleBufferRef ultraWideBuffer, SampleBufferRef wideAngleBuffer,
                                                   std::shared_ptr<ImageSetting> setting,
                                                   ErrorCompletion completion) {
    m_dataQueue.async([this, ultraWideBuffer = std::move(ultraWideBuffer),
                       wideAngleBuffer = std::move(wideAngleBuffer), setting = std::move(setting),
                       completion = std::move(completion)]() mutable {
        m_imageEncode->creatDualWideHEICUltraWide(std::move(ultraWideBuffer), std::move(wideAngleBuffer), setting,
                                                  std::move(completion));
    });
}

void LumoSpatialEngine::creatDualHEICTelephoto(Image telephotoImage, CameraCalibrationData telephotoData,
                                               Image wideAngleImage, CameraCalibrationData wideAngleData,
                                               std::shared_ptr<ImageSetting> setting, ErrorCompletion completion) {
    // The two calibrations are captured by copy, and each must stay paired with its own image in
    // the call below.
    m_dataQueue.async([this, telephotoImage = std::move(telephotoImage), telephotoData,
                       wideAngleImage = std::move(wideAngleImage), wideAngleData, setting = std::move(setting),
                       completion = std::move(completion)]() mutable {
        m_imageEncode->creatDualHEICTelephoto(telephotoImage, telephotoData, wideAngleImage, wideAngleData, setting,
                                              std::move(completion));
    });
}

void LumoSpatialEngine::encodeStereoImageWithLeftBuffer(SampleBufferRef leftBuffer, SampleBufferRef rightBuffer,
                                                        std::shared_ptr<ImageSetting> imageSetting,
                                                        ErrorCompletion completion) {
    m_dataQueue.async([this, leftBuffer = std::move(leftBuffer), rightBuffer = std::move(rightBuffer),
                       imageSetting = std::move(imageSetting), completion = std::move(completion)]() mutable {
        m_imageEncode->encodeStereoImageWithLeftBuffer(std::move(leftBuffer), std::move(rightBuffer), imageSetting,
                                                       std::move(completion));
    });
}

void LumoSpatialEngine::convertImageWithSetting(std::shared_ptr<ImageSetting> setting, ErrorCompletion completion) {
    m_dataQueue.async([this, setting = std::move(setting), completion = std::move(completion)]() mutable {
        // A null setting becomes code 0, which falls to the default case and reports the error, so
        // the workers below are not called with null.
        const int64_t code = setting ? setting->handleCode : 0;
        switch (code) {
        case 4:
            m_imageEncode->convertSBSWithSetting(setting, std::move(completion));
            return;
        case 5:
            m_imageEncode->convertHEICWithSetting(setting, std::move(completion));
            return;
        // Codes 10 and 11 share one worker, as do 12 and 13. The setting goes along with its
        // handleCode, so the worker can still tell the two apart.
        case 10:
        case 11:
            m_imageEncode->convertSBSImageWithSetting(setting, std::move(completion));
            return;
        case 12:
        case 13:
            m_imageEncode->convertHEICImageWithSetting(setting, std::move(completion));
            return;
        default:
            if (completion)
                completion(spatialEngineError(SpatialEngineErrorCode::invalidImageHandleCode));
            return;
        }
    });
}

bool LumoSpatialEngine::isSpatialImage(const std::string& url) const {
    // Answers on the caller's thread, as the result is returned and not reported through a
    // completion.
    return m_imageEncode->isSpatialImage(url);
}

void LumoSpatialEngine::convertVideoWithAsset(AssetRef asset, std::shared_ptr<VideoSetting> setting,
                                              ConversionHandler handler) {
    m_dataQueue.async([this, asset = std::move(asset), setting = std::move(setting),
                       handler = std::move(handler)]() mutable {
        // Done inside the task, right before the conversion, so a playback load queued earlier is
        // cleaned up too and no other queued job can slip in between.
        m_VideoRead->clean();  // playback stops while a movie converts
        m_videoDecode->convertVideoWithAsset(std::move(asset), std::move(setting), std::move(handler));
    });
}

void LumoSpatialEngine::cancelConvert() {
    // Called directly because a queued cancel would have to wait behind the very task it is meant
    // to interrupt.
    m_videoDecode->cancelConvert();
}

int LumoSpatialEngine::degreesFromVideoWithAsset(const AssetRef& asset) {
    if (!asset)
        return 0;
    const auto tracks = asset->tracksWithMediaType(MediaType::Video);
    if (tracks.empty())
        return 0;
    // Only exact quarter turns are recognised. With a=0, b=1, c=-1, d=0 the point (1,0) goes to
    // (0,1), which is 90 degrees. The comparison has no tolerance, so a matrix holding 6e-17 in
    // place of 0, or a mirrored one, yields 0, just like a missing asset or track.
    const AffineTransform& t = tracks.front().preferredTransform;
    if (t.a == 0 && t.b == 1 && t.c == -1 && t.d == 0)
        return 90;
    if (t.a == 0 && t.b == -1 && t.c == 1 && t.d == 0)
        return 270;
    if (t.a == -1 && t.b == 0 && t.c == 0 && t.d == -1)
        return 180;
    return 0;
}

namespace {

// Runs an export and reports on the main queue, where the session is also
// let go (never on its own thread).
void runExport(std::shared_ptr<ExportSession> session, LumoSpatialEngine::ExportCompletion completion) {
    ExportSession* raw = session.get();
    // The callback holds a strong reference to the session, which keeps the export alive after
    // this function returns.
    raw->exportAsynchronously([session, completion]() mutable {
        const bool completed = session->status() == ExportSession::Status::Completed;
        // Status and error are read here because the next statement moves the session away.
        std::optional<Error> error = completed ? std::nullopt : session->error();
        MainQueue::shared().async([session = std::move(session), completion, completed, error]() mutable {
            // The session is let go before the completion runs, so the caller's code does not
            // execute while this reference is still held.
            session.reset();
            if (completion)
                completion(completed, error);
        });
    });
}

}  // namespace

void LumoSpatialEngine::convertHSBSToHEVCWithInputAsset(AssetRef inputAsset, std::string outputUrl,
                                                        ExportCompletion completion) {
    const auto presets = ExportSession::allExportPresets();
    // Checked before any session is built, so a device without this preset gets its own error code
    // and not the general session failure.
    if (std::find(presets.begin(), presets.end(), ExportPreset::HEVCHighestQuality) == presets.end()) {
        if (completion)
            completion(false, spatialEngineError(SpatialEngineErrorCode::hevcExportUnsupported));
        return;
    }
    auto created = ExportSession::exportSessionWithComposition(
        ExportComposition::compositionWithAsset(inputAsset, Size{1920, 1080}), ExportPreset::HEVCHighestQuality);
    if (!created.ok()) {
        if (completion)
            completion(false, spatialEngineError(SpatialEngineErrorCode::exportSessionFailed));
        return;
    }
    std::shared_ptr<ExportSession> session = std::move(created.value());
    session->setOutputPath(std::move(outputUrl));
    session->setOutputFileType(MovieFileType::QuickTimeMovie);
    runExport(std::move(session), std::move(completion));
}

void LumoSpatialEngine::createHSBSVideoWithLeftVideoAsset(AssetRef leftVideoAsset, AssetRef rightVideoAsset,
                                                          std::string outputUrl, ExportCompletion completion) {
    // A null asset is treated as one without video tracks, so a single check covers both cases for
    // both movies.
    const auto leftTracks = leftVideoAsset ? leftVideoAsset->tracksWithMediaType(MediaType::Video)
                                           : std::vector<AssetTrack>{};
    const auto rightTracks = rightVideoAsset ? rightVideoAsset->tracksWithMediaType(MediaType::Video)
                                             : std::vector<AssetTrack>{};
    if (leftTracks.empty() || rightTracks.empty()) {
        if (completion)
            completion(false, spatialEngineCode(int64_t(SpatialEngineErrorCode::noVideoTrack), std::nullopt));
        return;
    }
    // The turn and size of the left movie set the layout for both eyes, so the right movie is
    // expected to match it.
    const int degrees = degreesFromVideoWithAsset(leftVideoAsset);
    Size eye = leftTracks.front().naturalSize;
    const bool turned = degrees == 90 || degrees == 270;
    // naturalSize is the stored size before rotation: a 1920x1080 track turned by 90 degrees is
    // shown as 1080x1920.
    if (turned)
        std::swap(eye.width, eye.height);

    ExportComposition composition;
    // Two eyes next to each other: 1080x1920 per eye gives a 2160x1920 frame. The frame duration
    // of 1/30 second sets 30 frames per second whatever the rate of the sources.
    composition.renderSize = Size{2 * eye.width, eye.height};
    composition.frameDuration = MediaTime::make(1, 30);
    ExportLayer left{leftVideoAsset, leftTracks.front(), AffineTransform{}};
    ExportLayer right{rightVideoAsset, rightTracks.front(), AffineTransform::makeTranslation(eye.width, 0)};
    if (turned) {
        // The rotation maps (x, y) to (-y, x), which puts a 1920x1080 frame at x from -1080 to 0.
        // Moving it by one eye width brings the left picture to 0..1080, and moving it by two
        // brings the right one to 1080..2160. The rotation has to come first in the chain, or the
        // shift would be rotated as well.
        left.transform = AffineTransform::makeRotation(M_PI / 2).concatenating(
            AffineTransform::makeTranslation(eye.width, 0));
        right.transform = AffineTransform::makeRotation(M_PI / 2).concatenating(
            AffineTransform::makeTranslation(2 * eye.width, 0));
    }
    composition.layers = {left, right};

    auto created = ExportSession::exportSessionWithComposition(std::move(composition), ExportPreset::HighestQuality);
    if (!created.ok()) {
        if (completion)
            completion(false, spatialEngineCode(int64_t(SpatialEngineErrorCode::exportSessionFailed), std::nullopt));
        return;
    }
    std::shared_ptr<ExportSession> session = std::move(created.value());
    std::error_code ignored;
    // Clears a file left at the output path. A missing file is not an error, and the error_code
    // overload does not throw on other failures. This has to precede the move of outputUrl below,
    // and it comes after the session check so that a failed setup leaves the old file in place.
    std::filesystem::remove(outputUrl, ignored);
    session->setOutputPath(std::move(outputUrl));
    session->setOutputFileType(MovieFileType::QuickTimeMovie);
    runExport(std::move(session), std::move(completion));
}

}  // namespace lumo
