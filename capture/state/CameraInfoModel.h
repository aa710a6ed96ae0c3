#pragma once

#include "compatibility/CameraCompatibilityMode.h"
#include "library/PhotoAsset.h"
#include "metrics/DeviceOrientation.h"
#include "photos/PhotoAssetRecord.h"
#include "state/CameraAspectRatio.h"
#include "state/CameraFPS.h"
#include "state/CameraMode.h"
#include "state/CameraResolution.h"
#include "state/CameraTimer.h"
#include "state/VideoDimensions.h"
#include "state/VideoStabilizationMode.h"
#include "settings/ResolutionAndFPSOption.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace lumo {

class PhotoLibrary;
class SettingsStore;
struct SettingsModel;

// The observable state of the camera: the user's choices (mode, resolution,
// frame rate, stabilisation, HDR, timer, 2D or stereo), what the device is
// doing (recording, busy, counting down, elapsed time, orientation), and
// what capture found out (preview ratio, photo size, newest photo and video
// in the library). Built from the stored settings record; a few rules keep
// the choices consistent. Lives on the GUI thread; every write of a tracked
// field emits changed(), also when the value stays the same.
class CameraInfoModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording WRITE setIsRecording NOTIFY changed)
    Q_PROPERTY(bool isCountingDown READ isCountingDown WRITE setIsCountingDown NOTIFY changed)
    Q_PROPERTY(bool isBusy READ isBusy WRITE setIsBusy NOTIFY changed)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY changed)
    Q_PROPERTY(int timeLapseDuration READ timeLapseDuration WRITE setTimeLapseDuration NOTIFY changed)
    Q_PROPERTY(int droppedPairCount READ droppedPairCount WRITE setDroppedPairCount NOTIFY changed)
    Q_PROPERTY(bool videoStabilization READ videoStabilization WRITE setVideoStabilization NOTIFY changed)
    Q_PROPERTY(bool videoHDR READ videoHDR WRITE setVideoHDR NOTIFY changed)
    Q_PROPERTY(double previewRatio READ previewRatio WRITE setPreviewRatio NOTIFY changed)
    Q_PROPERTY(bool isCorrectOrientation READ isCorrectOrientation NOTIFY changed)
    Q_PROPERTY(bool isUpsideDown READ isUpsideDown NOTIFY changed)
    Q_PROPERTY(bool isUpdatingSettings READ isUpdatingSettings WRITE setIsUpdatingSettings NOTIFY changed)
    Q_PROPERTY(bool is2D READ is2D WRITE setIs2D NOTIFY changed)
    Q_PROPERTY(bool isStabilizationActive READ isStabilizationActive NOTIFY changed)
    Q_PROPERTY(bool isHDRActive READ isHDRActive NOTIFY changed)
    Q_PROPERTY(bool isAwkwardMode READ isAwkwardMode NOTIFY changed)
    Q_PROPERTY(bool capturesPhotoFromPreview READ capturesPhotoFromPreview NOTIFY changed)
    Q_PROPERTY(QString captureError READ captureError WRITE setCaptureError NOTIFY changed)
public:
    // Reads the stored record from the shared store (the defaults when none).
    explicit CameraInfoModel(QObject* parent = nullptr);
    // Reads the stored record from `store`.
    explicit CameraInfoModel(SettingsStore& store, QObject* parent = nullptr);
    // Built from `settings` as creation would from a stored record.
    explicit CameraInfoModel(const SettingsModel& settings, QObject* parent = nullptr);

    bool isRecording() const { return m_isRecording; }
    void setIsRecording(bool value);
    bool isCountingDown() const { return m_isCountingDown; }
    void setIsCountingDown(bool value);
    bool isBusy() const { return m_isBusy; }
    void setIsBusy(bool value);
    int duration() const { return m_durationMs; }  // milliseconds
    void setDuration(int durationMs);
    int timeLapseDuration() const { return m_timeLapseDuration; }
    void setTimeLapseDuration(int value);
    // Frames (pairs in stereo) of the current recording that the encoder
    // could not take in time and that are missing from the movie.
    int droppedPairCount() const { return m_droppedPairCount; }
    void setDroppedPairCount(int value);
    CameraMode mode() const { return m_mode; }
    void setMode(CameraMode mode);

    // Untracked: no notification of their own (the derived aspectRatio notifies).
    CameraAspectRatio videoAspectRatio() const { return m_videoAspectRatio; }
    void setVideoAspectRatio(CameraAspectRatio ratio);
    CameraAspectRatio photoAspectRatio() const { return m_photoAspectRatio; }
    void setPhotoAspectRatio(CameraAspectRatio ratio);
    CameraAspectRatio aspectRatio() const { return m_aspectRatio; }

    CameraResolution previewResolution() const { return m_previewResolution; }
    void setPreviewResolution(CameraResolution resolution);
    CameraResolution recordResolution() const { return m_recordResolution; }
    void setRecordResolution(CameraResolution resolution);
    VideoDimensions maxPhotoDimensions() const { return m_maxPhotoDimensions; }
    void setMaxPhotoDimensions(VideoDimensions dimensions) { m_maxPhotoDimensions = dimensions; }
    CameraFPS fps() const { return m_fps; }
    void setFps(CameraFPS fps);
    bool videoStabilization() const { return m_videoStabilization; }
    void setVideoStabilization(bool value);
    bool videoHDR() const { return m_videoHDR; }
    void setVideoHDR(bool value);
    double previewRatio() const { return m_previewRatio; }
    void setPreviewRatio(double ratio);
    float timeLapseInterval() const { return m_timeLapseInterval; }
    void setTimeLapseInterval(float seconds) { m_timeLapseInterval = seconds; }
    DeviceOrientation orientation() const { return m_orientation; }
    void setOrientation(DeviceOrientation orientation);
    const std::optional<PhotoAsset>& lastPhotoAsset() const { return m_lastPhotoAsset; }
    void setLastPhotoAsset(std::optional<PhotoAsset> asset);
    const std::optional<PhotoAsset>& lastVideoAsset() const { return m_lastVideoAsset; }
    void setLastVideoAsset(std::optional<PhotoAsset> asset);
    const QStringList& selectedItems() const { return m_selectedItems; }
    void setSelectedItems(const QStringList& items);
    bool isCorrectOrientation() const { return m_isCorrectOrientation; }
    bool isUpsideDown() const { return m_isUpsideDown; }
    bool isUpdatingSettings() const { return m_isUpdatingSettings; }
    void setIsUpdatingSettings(bool value);
    CameraCompatibilityMode cameraCompatibilityMode() const { return m_cameraCompatibilityMode; }
    void setCameraCompatibilityMode(CameraCompatibilityMode mode);
    CameraTimer timer() const { return m_timer; }
    void setTimer(CameraTimer timer);
    bool is2D() const { return m_is2D; }
    void setIs2D(bool value);
    // The last failure of the capture session (set-up, recording, photo or
    // save) for the screen to show; empty when none. The screen clears it.
    const QString& captureError() const { return m_captureError; }
    void setCaptureError(const QString& text);

    bool isStabilizationActive() const { return m_videoStabilization && m_mode != CameraMode::photo; }
    static VideoStabilizationMode preferredStabilizationMode();
    bool isHDRActive() const { return m_videoHDR && m_mode != CameraMode::photo; }
    bool capturesPhotoFromPreview() const;
    bool isAwkwardMode() const { return !m_is2D && m_cameraCompatibilityMode == CameraCompatibilityMode::awkward; }

    // A capture size the machine does not keep in full gives way to the
    // largest one it keeps (with an installed RecordingCapacity); 4K records
    // at 30 FPS; no stabilisation at 4K or 60 FPS; no HDR with the diagonal
    // pair. Never waits for the capacity's measure: while its figures are not
    // in, the camera films at 1080p and 30 FPS and awaitsRecordingSize() is
    // true; once they are, the size asked for is settled as above, and
    // recordingSizeSettled() says whether the camera's size changed.
    Q_INVOKABLE void normalizeCaptureSettings();
    // The size of a recording waits for the capacity's figures: a recording
    // waits as well, or settles it at once.
    bool awaitsRecordingSize() const { return m_awaitedSize.has_value(); }
    // A recording is to start now: the capacity's measure ends (what it had
    // not measured is measured at a later start) and the size asked for is
    // settled from the figures already in, 1080p where there are none, as
    // when the measure ends by itself (recordingSizeSettled() says whether
    // the camera's size changed). Never waits; nothing in photo mode, nor
    // while no size is awaited.
    void settleRecordingSizeAtOnce();

    // Looks up the newest asset of each asked type (image, video) off the
    // GUI thread and returns at once; each thumbnail answer (250 x 250,
    // possibly a degraded one first) sets lastPhotoAsset or lastVideoAsset
    // on the GUI thread, then its thumbnail. An empty library changes
    // nothing. The library is PhotoLibraryStorage's unless one is given.
    void fetchLatestAsset(const std::vector<PhotoMediaType>& mediaTypes,
                          std::shared_ptr<PhotoLibrary> library = nullptr);

signals:
    void changed();
    // The capacity's figures came in after a normalisation that waited for
    // them; `sizeChanged` when the camera's size or frame rate changed with
    // them (the camera is then set up again).
    void recordingSizeSettled(bool sizeChanged);

private:
    void applySettings(const SettingsModel& settings);
    void updateAspectRatio();
    void updateOrientationFlags(bool includeUpsideDown);
    void deliverThumbnail(PhotoMediaType type, const PhotoAssetRecord& record, const QImage& image);
    // The option the camera's state asks for now.
    ResolutionAndFPSOption askedOption() const;
    void applyOption(ResolutionAndFPSOption option);
    void recordingSizeMeasured();
    // Settles the awaited size once the capacity's figures can be read.
    void settleAwaitedSize();

    bool m_isRecording = false;
    bool m_isCountingDown = false;
    bool m_isBusy = false;
    int m_durationMs = 0;
    int m_timeLapseDuration = 0;
    int m_droppedPairCount = 0;
    CameraMode m_mode = CameraMode::video;
    CameraAspectRatio m_videoAspectRatio = CameraAspectRatio::ratio_16_9;
    CameraAspectRatio m_photoAspectRatio = CameraAspectRatio::ratio_16_9;
    CameraAspectRatio m_aspectRatio = CameraAspectRatio::ratio_16_9;
    CameraResolution m_previewResolution = CameraResolution::res_4K;
    CameraResolution m_recordResolution = CameraResolution::res_4K;
    VideoDimensions m_maxPhotoDimensions{3840, 2160};
    CameraFPS m_fps = CameraFPS::fps_30;
    bool m_videoStabilization = false;
    bool m_videoHDR = false;
    double m_previewRatio = 16.0 / 9.0;
    float m_timeLapseInterval = 1.0f;
    DeviceOrientation m_orientation = DeviceOrientation::portrait;
    std::optional<PhotoAsset> m_lastPhotoAsset;
    std::optional<PhotoAsset> m_lastVideoAsset;
    QStringList m_selectedItems;
    bool m_isCorrectOrientation = false;
    bool m_isUpsideDown = false;
    bool m_isUpdatingSettings = false;
    CameraCompatibilityMode m_cameraCompatibilityMode = CameraCompatibilityMode::perfect;
    CameraTimer m_timer = CameraTimer::off;
    bool m_is2D = false;
    QString m_captureError;
    // The option asked for while the capacity's figures are not in.
    std::optional<ResolutionAndFPSOption> m_awaitedSize;
    bool m_measureAwaited = false;  // the capacity tells recordingSizeMeasured()
};

}  // namespace lumo
