/*
 * Holds the camera's state and keeps its choices consistent. Setters of tracked fields write
 * through assign(), and those that feed a derived field, such as the aspect ratio or the
 * orientation flags, recompute it as well. Creation passes the settings through applySettings(),
 * which ends in normalizeCaptureSettings(), where the capture size is checked against the
 * RecordingCapacity. A size whose figures are not in waits in m_awaitedSize until
 * settleAwaitedSize() resolves it. The newest assets are looked up on a worker thread and come
 * back as calls queued to the GUI thread.
 */
#include "state/CameraInfoModel.h"

#include "compatibility/CameraCompatibility.h"
#include "saving/PhotoLibraryStorage.h"
#include "library/ThumbnailProvider.h"
#include "metrics/DeviceKind.h"
#include "photos/PhotoLibrary.h"
#include "recording/RecordingCapacity.h"
#include "settings/SettingsStorage.h"
#include "system/SettingsStore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace lumo {
namespace {

bool isPad() { return DeviceKind::type() == Devicetype::ipad; }

// Where the newest photo and movie are looked up and their thumbnails made:
// a thread of the application's own, so that the camera's thumbnail never
// waits behind the work that fills the shared pool (a recording's frames,
// photos being encoded, the library's sync). Gone with the application
// (its work waited for); the shared pool without one.
QThreadPool& latestAssetThreads() {
    // The application owns the pool and deletes it, which clears this pointer; a later application
    // then gets a new pool rather than a dangling one.
    static QPointer<QThreadPool> threads;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return *QThreadPool::globalInstance();
    if (!threads) {
        threads = new QThreadPool(application);
        threads->setObjectName(QStringLiteral("latest asset"));
        threads->setMaxThreadCount(1);
    }
    return *threads;
}

// Emits once the field holds the new value, so a slot can read it from the model. A setter that
// assigns twice, such as setMode(), emits twice, and at the first signal the derived field still
// has its old value.
template <typename T>
void assign(CameraInfoModel* model, T& field, const T& value) {
    field = value;
    emit model->changed();
}

}  // namespace

CameraInfoModel::CameraInfoModel(QObject* parent) : CameraInfoModel(SettingsStore::shared(), parent) {}

CameraInfoModel::CameraInfoModel(SettingsStore& store, QObject* parent)
    : CameraInfoModel(SettingsStorage::loadOrDefault(store), parent) {}

CameraInfoModel::CameraInfoModel(const SettingsModel& settings, QObject* parent) : QObject(parent) {
    const bool xs = CameraCompatibility::isIPhoneXSSeries();
    m_previewResolution = xs ? CameraResolution::res_1080 : CameraResolution::res_4K;
    m_recordResolution = m_previewResolution;
    // The photo size follows the device and not the record; applySettings() leaves it alone.
    m_maxPhotoDimensions = xs ? VideoDimensions{1920, 1080} : VideoDimensions{3840, 2160};
    applySettings(settings);
}

// The order counts. The compatibility mode is set before the aspect ratios because isAwkwardMode()
// reads it, and normalizeCaptureSettings() comes last because it judges mode, size, rate and HDR
// together. For example, a stored res1080p_60FPS gives res_1080 twice and fps_60, and the last
// step then turns stabilisation off, unless the capacity lowers the rate first.
void CameraInfoModel::applySettings(const SettingsModel& settings) {
    const CameraResolution resolution = settings.resolutionAndFPS == ResolutionAndFPSOption::res4K_30FPS
                                            ? CameraResolution::res_4K
                                            : CameraResolution::res_1080;
    setRecordResolution(resolution);
    setPreviewResolution(resolution);
    setFps(settings.resolutionAndFPS == ResolutionAndFPSOption::res1080p_60FPS ? CameraFPS::fps_60 : CameraFPS::fps_30);
    setVideoHDR(settings.videoHDR);
    // A set default wins over the last mode: no default and a last mode of photo opens in photo,
    // neither opens in video.
    setMode(settings.defaultCameraMode.value_or(settings.lastCameraMode.value_or(CameraMode::video)));
    setCameraCompatibilityMode(settings.cameraCompatabilityMode);
    setVideoAspectRatio(isAwkwardMode() ? CameraAspectRatio::ratio_1_1 : settings.lastCameraVideoRatio);
    setPhotoAspectRatio(isAwkwardMode() ? CameraAspectRatio::ratio_1_1 : settings.lastCameraPhotoRatio);
    setVideoStabilization(settings.videoStabilization && preferredStabilizationMode() != VideoStabilizationMode::off);
    normalizeCaptureSettings();
}

void CameraInfoModel::setIsRecording(bool value) {
    assign(this, m_isRecording, value);
    // Recording alone makes the orientation count as correct, so the flag is recomputed at both
    // start and stop. The upside-down flag depends on the orientation only and is left as it is.
    updateOrientationFlags(false);
}

void CameraInfoModel::setIsCountingDown(bool value) { assign(this, m_isCountingDown, value); }
void CameraInfoModel::setIsBusy(bool value) { assign(this, m_isBusy, value); }
void CameraInfoModel::setDuration(int durationMs) { assign(this, m_durationMs, durationMs); }
void CameraInfoModel::setTimeLapseDuration(int value) { assign(this, m_timeLapseDuration, value); }
void CameraInfoModel::setDroppedPairCount(int value) { assign(this, m_droppedPairCount, value); }

void CameraInfoModel::setMode(CameraMode mode) {
    assign(this, m_mode, mode);
    updateAspectRatio();
}

void CameraInfoModel::setVideoAspectRatio(CameraAspectRatio ratio) {
    m_videoAspectRatio = ratio;
    updateAspectRatio();
}

void CameraInfoModel::setPhotoAspectRatio(CameraAspectRatio ratio) {
    m_photoAspectRatio = ratio;
    updateAspectRatio();
}

void CameraInfoModel::updateAspectRatio() {
    // Video and time-lapse share one ratio; any other mode takes the photo one. Setting the ratio
    // not in use leaves aspectRatio() unchanged but still emits changed().
    const bool moving = m_mode == CameraMode::video || m_mode == CameraMode::timelapse;
    assign(this, m_aspectRatio, moving ? m_videoAspectRatio : m_photoAspectRatio);
}

void CameraInfoModel::setPreviewResolution(CameraResolution resolution) { assign(this, m_previewResolution, resolution); }
void CameraInfoModel::setRecordResolution(CameraResolution resolution) { assign(this, m_recordResolution, resolution); }
void CameraInfoModel::setFps(CameraFPS fps) { assign(this, m_fps, fps); }
void CameraInfoModel::setVideoStabilization(bool value) { assign(this, m_videoStabilization, value); }
void CameraInfoModel::setVideoHDR(bool value) { assign(this, m_videoHDR, value); }
void CameraInfoModel::setPreviewRatio(double ratio) { assign(this, m_previewRatio, ratio); }

void CameraInfoModel::setOrientation(DeviceOrientation orientation) {
    assign(this, m_orientation, orientation);
    updateOrientationFlags(true);
}

void CameraInfoModel::updateOrientationFlags(bool includeUpsideDown) {
    const bool landscape =
        m_orientation == DeviceOrientation::landscapeLeft || m_orientation == DeviceOrientation::landscapeRight;
    // A device turned to portrait during a recording stays correct; when the recording stops, the
    // flag falls to false at once.
    assign(this, m_isCorrectOrientation, landscape || m_isRecording);
    if (includeUpsideDown) {
        const DeviceOrientation upsideDown = DeviceKind::userInterfaceIdiom() == UserInterfaceIdiom::pad
                                                 ? DeviceOrientation::landscapeRight
                                                 : DeviceOrientation::landscapeLeft;
        assign(this, m_isUpsideDown, m_orientation == upsideDown);
    }
}

void CameraInfoModel::setLastPhotoAsset(std::optional<PhotoAsset> asset) { assign(this, m_lastPhotoAsset, asset); }
void CameraInfoModel::setLastVideoAsset(std::optional<PhotoAsset> asset) { assign(this, m_lastVideoAsset, asset); }
void CameraInfoModel::setSelectedItems(const QStringList& items) { assign(this, m_selectedItems, items); }
void CameraInfoModel::setIsUpdatingSettings(bool value) { assign(this, m_isUpdatingSettings, value); }
void CameraInfoModel::setCameraCompatibilityMode(CameraCompatibilityMode mode) {
    assign(this, m_cameraCompatibilityMode, mode);
}
void CameraInfoModel::setTimer(CameraTimer timer) { assign(this, m_timer, timer); }
void CameraInfoModel::setIs2D(bool value) { assign(this, m_is2D, value); }
void CameraInfoModel::setCaptureError(const QString& text) { assign(this, m_captureError, text); }

// The checks run in order: an unknown model gets standard, an iPad gets off, and any other device
// gets standard only when it is in the perfect list.
VideoStabilizationMode CameraInfoModel::preferredStabilizationMode() {
    const auto model = CameraCompatibility::deviceModel();
    if (!model)
        return VideoStabilizationMode::standard;
    if (isPad())
        return VideoStabilizationMode::off;
    const auto& perfect = CameraCompatibility::perfectDeviceModels();
    return std::find(perfect.begin(), perfect.end(), *model) != perfect.end() ? VideoStabilizationMode::standard
                                                                                : VideoStabilizationMode::off;
}

bool CameraInfoModel::capturesPhotoFromPreview() const {
    if (m_is2D)
        return false;
    return isPad() || isAwkwardMode() || CameraCompatibility::isIPhoneXSSeries();
}

ResolutionAndFPSOption CameraInfoModel::askedOption() const {
    // The camera films at the preview size, which the recording keeps.
    const bool fourK = m_recordResolution == CameraResolution::res_4K || m_previewResolution == CameraResolution::res_4K;
    // 4K on either side decides before the rate is looked at: a 4K preview with a 1080p recording
    // at fps_60 gives res4K_30FPS.
    return fourK ? ResolutionAndFPSOption::res4K_30FPS
           : m_fps == CameraFPS::fps_60 ? ResolutionAndFPSOption::res1080p_60FPS
                                        : ResolutionAndFPSOption::res1080p_30FPS;
}

void CameraInfoModel::applyOption(ResolutionAndFPSOption option) {
    const CameraResolution resolution =
        option == ResolutionAndFPSOption::res4K_30FPS ? CameraResolution::res_4K : CameraResolution::res_1080;
    setRecordResolution(resolution);
    setPreviewResolution(resolution);
    setFps(option == ResolutionAndFPSOption::res1080p_60FPS ? CameraFPS::fps_60 : CameraFPS::fps_30);
}

void CameraInfoModel::normalizeCaptureSettings() {
    RecordingCapacity* installed = RecordingCapacity::installed();
    // With no capacity installed no figures can come in, so a waiting size would never be settled.
    if (!installed)
        m_awaitedSize.reset();
    // Photo mode skips the capacity check yet keeps m_awaitedSize. The rules for rate,
    // stabilisation and HDR further down apply in every mode.
    RecordingCapacity* capacity = m_mode == CameraMode::photo ? nullptr : installed;
    if (capacity) {
        constexpr ResolutionAndFPSOption kWhileMeasured = ResolutionAndFPSOption::res1080p_30FPS;
        const ResolutionAndFPSOption asked = askedOption();
        // While the figures are awaited the camera films at 1080p; the size
        // asked for before stays asked for, unless another one is asked for
        // meanwhile.
        const ResolutionAndFPSOption wanted = m_awaitedSize && asked == kWhileMeasured ? *m_awaitedSize : asked;
        // With 4K asked for and no figures, 4K goes into m_awaitedSize and the camera drops to
        // 1080p at 30. The next call finds that as asked and takes 4K back from m_awaitedSize; had
        // fps_60 been chosen meanwhile, res1080p_60FPS would be wanted instead.
        std::optional<ResolutionAndFPSOption> kept = capacity->keptOptionAtOnce(wanted);
        if (kept) {
            m_awaitedSize.reset();
        } else {
            m_awaitedSize = wanted;
            kept = kWhileMeasured;
            // One registration is enough while waiting: further calls only replace m_awaitedSize,
            // which is read when the figures arrive.
            if (!m_measureAwaited) {
                m_measureAwaited = true;
                capacity->whenMeasured(this, [this] { recordingSizeMeasured(); });
            }
        }
        // Compared with asked and not with wanted: after a wait the camera still stands at 1080p,
        // so a kept 4K has to be applied even though it equals what was wanted.
        if (*kept != asked)
            applyOption(*kept);
    }
    if (m_recordResolution == CameraResolution::res_4K)
        setFps(CameraFPS::fps_30);
    // Stabilisation and HDR are only turned off here; a return to 1080p at 30 does not bring them
    // back.
    if (m_recordResolution == CameraResolution::res_4K || m_fps == CameraFPS::fps_60)
        setVideoStabilization(false);
    if (!m_is2D && isAwkwardMode())
        setVideoHDR(false);
}

void CameraInfoModel::recordingSizeMeasured() {
    // Cleared first, since settling normalises again and must be able to register anew if another
    // measure is running.
    m_measureAwaited = false;
    settleAwaitedSize();
}

void CameraInfoModel::settleRecordingSizeAtOnce() {
    if (!m_awaitedSize || m_mode == CameraMode::photo)
        return;
    if (RecordingCapacity* capacity = RecordingCapacity::installed())
        capacity->endMeasure();
    // A callback from whenMeasured() may still come after this; it finds no awaited size and does
    // nothing.
    settleAwaitedSize();
}

void CameraInfoModel::settleAwaitedSize() {
    // In photo mode the size stays asked for: the switch to video settles it.
    if (!m_awaitedSize || m_mode == CameraMode::photo)
        return;
    // Kept for the comparison at the end. With 4K awaited the camera stands at 1080p and 30: if 4K
    // is kept the signal carries true, if res1080p_30FPS is kept it carries false.
    const CameraResolution record = m_recordResolution;
    const CameraResolution preview = m_previewResolution;
    const CameraFPS fps = m_fps;
    normalizeCaptureSettings();
    // Still awaited: another measure runs now, and is waited for in turn.
    if (m_awaitedSize)
        return;
    // Needed even when no setter ran above, because awaitsRecordingSize() has turned false and no
    // other signal tells so.
    emit changed();
    emit recordingSizeSettled(record != m_recordResolution || preview != m_previewResolution || fps != m_fps);
}

// Each answer replaces the asset, also when its image is null. The thumbnail is written straight
// into the stored asset, past assign(), which is why changed() is emitted again for it.
void CameraInfoModel::deliverThumbnail(PhotoMediaType type, const PhotoAssetRecord& record, const QImage& image) {
    PhotoAsset asset(record, std::nullopt);
    if (type == PhotoMediaType::image) {
        setLastPhotoAsset(asset);
        if (!image.isNull()) {
            m_lastPhotoAsset->thumbnail = image;
            emit changed();
        }
    } else {
        setLastVideoAsset(asset);
        if (!image.isNull()) {
            m_lastVideoAsset->thumbnail = image;
            emit changed();
        }
    }
}

void CameraInfoModel::fetchLatestAsset(const std::vector<PhotoMediaType>& mediaTypes,
                                       std::shared_ptr<PhotoLibrary> library) {
    // The model may be destroyed while the lookup runs. The worker only carries this pointer
    // along; it is tested and used in the queued call on the GUI thread, where the model lives, so
    // the model cannot vanish between test and use.
    QPointer<CameraInfoModel> self(this);
    latestAssetThreads().start([self, mediaTypes, library] {
        std::shared_ptr<PhotoLibrary> photoLibrary = library;
        if (!photoLibrary) {
            // Opened on the worker, so that a slow opening does not hold up the GUI thread. A
            // failure ends the lookup and leaves the last assets as they were.
            auto opened = PhotoLibraryStorage::library();
            if (!opened.ok())
                return;
            photoLibrary = opened.value();
        }
        // Photos go first whatever the order of mediaTypes, and a type listed twice is looked up
        // once. A failed or empty result for one type does not stop the other.
        for (const PhotoMediaType type : {PhotoMediaType::image, PhotoMediaType::video}) {
            if (std::find(mediaTypes.begin(), mediaTypes.end(), type) == mediaTypes.end())
                continue;
            PhotoFetchOptions options;
            options.mediaType = type;
            options.fetchLimit = 1;
            auto newest = photoLibrary->fetchAssets(options);
            if (!newest.ok() || newest.value().empty())
                continue;
            const PhotoAssetRecord record = newest.value().front();
            ThumbnailProvider::shared()->requestImage(record, QSize(250, 250), [self, type, record](const QImage& image, bool) {
                QCoreApplication* application = QCoreApplication::instance();
                if (!application)
                    return;
                // Posted to the application and not to the model, which may be gone by now.
                QMetaObject::invokeMethod(
                    application,
                    [self, type, record, image] {
                        if (self)
                            self->deliverThumbnail(type, record, image);
                    },
                    Qt::QueuedConnection);
            });
        }
    });
}

}  // namespace lumo
