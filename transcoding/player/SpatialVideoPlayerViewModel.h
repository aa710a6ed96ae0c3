#pragma once

#include "player/PreviewMode.h"
#include "player/SpatialEnginePlayerControlHandler.h"
#include "video/VideoInfoModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace lumo {

class Asset;
class VideoRead;
class VideoRequest;

// The stereo video player's state and actions behind SpatialVideoPlayerView.qml:
// the movie, the preview mode and full-screen flag the embedding screen owns,
// the control bar's visibility and the playback handler.
//
// Every load builds a request from the current mode (first view only, or
// both views side by side, exchanged for parallel viewing) and hands the
// engine's reader to the handler. Loads come from the preview-mode button,
// the "SpatialLoadVideo" notification, the application's return to the
// active state and, through the notification, the render view entering a
// window when checkState allows it. A load of the movie loaded last puts it
// back where it stood (the position and the picture); another movie starts
// at its beginning.
class SpatialVideoPlayerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString avAssetPath READ avAssetPath WRITE setAvAssetPath NOTIFY avAssetChanged)
    Q_PROPERTY(lumo::VideoInfoModel* outputVideoTranscodingModel READ outputVideoTranscodingModel WRITE
                   setOutputVideoTranscodingModel NOTIFY outputVideoTranscodingModelChanged)
    Q_PROPERTY(double controlContrast READ controlContrast NOTIFY controlContrastChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen WRITE setIsFullScreen NOTIFY isFullScreenChanged)
    Q_PROPERTY(int previewMode READ previewModeValue WRITE setPreviewModeValue NOTIFY previewModeChanged)
    Q_PROPERTY(bool isSpatialVideo READ isSpatialVideo WRITE setIsSpatialVideo NOTIFY isSpatialVideoChanged)
    Q_PROPERTY(bool isControlVisible READ isControlVisible WRITE setIsControlVisible NOTIFY isControlVisibleChanged)
    Q_PROPERTY(lumo::SpatialEnginePlayerControlHandler* playbackControlHandler READ playbackControlHandler CONSTANT)

public:
    static constexpr const char* kLoadVideoNotification = "SpatialLoadVideo";

    using LoadCompletion = std::function<void(std::shared_ptr<VideoRead> reader)>;
    // Sends a request to the engine; the completion may run on any thread.
    using Loader = std::function<void(std::shared_ptr<VideoRequest> request, LoadCompletion completion)>;

    explicit SpatialVideoPlayerViewModel(QObject* parent = nullptr);
    ~SpatialVideoPlayerViewModel() override;

    // Replaces the engine facade as the target of loads (tests record requests).
    void setLoader(Loader loader);

    std::shared_ptr<Asset> avAsset() const { return m_avAsset; }
    void setAvAsset(std::shared_ptr<Asset> asset);
    QString avAssetPath() const { return m_avAssetPath; }
    void setAvAssetPath(const QString& path);

    VideoInfoModel* outputVideoTranscodingModel() const { return m_outputModel; }
    void setOutputVideoTranscodingModel(VideoInfoModel* model);
    // 2 for HDR output, else 1.
    double controlContrast() const;

    bool isFullScreen() const { return m_isFullScreen; }
    void setIsFullScreen(bool isFullScreen);
    PreviewMode previewMode() const { return m_previewMode; }
    void setPreviewMode(PreviewMode mode);
    int previewModeValue() const { return int(m_previewMode); }
    void setPreviewModeValue(int value) { setPreviewMode(previewModeFromInt(value)); }
    bool isSpatialVideo() const { return m_isSpatialVideo; }
    void setIsSpatialVideo(bool isSpatialVideo);
    bool isControlVisible() const { return m_isControlVisible; }
    void setIsControlVisible(bool isControlVisible);
    SpatialEnginePlayerControlHandler* playbackControlHandler() const { return m_handler; }

    // Asked before the render view entering a window may load; absent: never.
    void setCheckState(std::function<bool()> checkState);

    Q_INVOKABLE void loadVideo();
    // The preview-mode button: next mode, then a load.
    Q_INVOKABLE void cyclePreviewMode();
    Q_INVOKABLE void toggleFullScreen();
    Q_INVOKABLE void toggleControlVisible();
    // Hands the engine's render view the block it calls when it enters a
    // window (posting "SpatialLoadVideo" when checkState allows). Nothing
    // when the engine has no play view.
    Q_INVOKABLE void registerWindowHook();

signals:
    void avAssetChanged();
    void outputVideoTranscodingModelChanged();
    void controlContrastChanged();
    void isFullScreenChanged();
    void previewModeChanged();
    void isSpatialVideoChanged();
    void isControlVisibleChanged();

private:
    void windowDidShowRenderView();

    Loader m_loader;
    std::shared_ptr<Asset> m_avAsset;
    // The movie the last load asked for: loading it again keeps its place.
    std::shared_ptr<Asset> m_loadedAsset;
    QString m_avAssetPath;
    QPointer<VideoInfoModel> m_outputModel;
    QMetaObject::Connection m_hdrConnection;
    bool m_isFullScreen = false;
    PreviewMode m_previewMode = PreviewMode::normal;
    bool m_isSpatialVideo = false;
    bool m_isControlVisible = true;
    SpatialEnginePlayerControlHandler* m_handler;
    std::function<bool()> m_checkState;
};

}  // namespace lumo
