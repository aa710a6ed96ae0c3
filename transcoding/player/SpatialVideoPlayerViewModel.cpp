/*
 * Turns the player's settings into load requests and brings each resulting reader to the playback
 * handler. The preview button, the notification observer and the application's state change all
 * end in loadVideo(), which copies the current movie and mode into a request and passes it to
 * m_loader. The completion may run on another thread, so it touches only the reader there and
 * posts the handler's part to the GUI thread. The property setters start no load: a new movie or
 * mode shows at the next one.
 */
#include "player/SpatialVideoPlayerViewModel.h"

#include "facade/LumoSpatialEngine.h"
#include "facade/VideoRequest.h"
#include "movie/Asset.h"
#include "playback/SpatialPlayView.h"
#include "playback/VideoRead.h"
#include "player/SpatialEnginePlayerControlHandler.h"
#include "system/MainThread.h"
#include "system/NotificationCenter.h"
#include "video/VideoInfoModel.h"

#include <QGuiApplication>

namespace lumo {

SpatialVideoPlayerViewModel::SpatialVideoPlayerViewModel(QObject* parent)
    : QObject(parent), m_handler(new SpatialEnginePlayerControlHandler(this)) {
    m_loader = [](std::shared_ptr<VideoRequest> request, LoadCompletion completion) {
        LumoSpatialEngine::shared().loadVideoWithRequest(std::move(request), std::move(completion));
    };
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kLoadVideoNotification), this,
                                                    [this](const QVariant&) { loadVideo(); });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Only changes reach here: the state the player starts in loads nothing.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                loadVideo();
        });
    }
}

SpatialVideoPlayerViewModel::~SpatialVideoPlayerViewModel() = default;

void SpatialVideoPlayerViewModel::setLoader(Loader loader) {
    m_loader = std::move(loader);
}

// Clears the path because it no longer describes the movie; setting the earlier path again then
// opens it afresh instead of passing for unchanged.
void SpatialVideoPlayerViewModel::setAvAsset(std::shared_ptr<Asset> asset) {
    m_avAsset = std::move(asset);
    m_avAssetPath.clear();
    emit avAssetChanged();
}

void SpatialVideoPlayerViewModel::setAvAssetPath(const QString& path) {
    // Both conditions count: a path whose asset came back null is tried again when set once more.
    // Keeping the Asset object for an unchanged path also matters to loadVideo(), which recognises
    // a reload by comparing pointers.
    if (path == m_avAssetPath && m_avAsset)
        return;
    m_avAsset = Asset::assetWithPath(path.toStdString());
    m_avAssetPath = path;
    emit avAssetChanged();
}

void SpatialVideoPlayerViewModel::setOutputVideoTranscodingModel(VideoInfoModel* model) {
    if (m_outputModel == model)
        return;
    // Otherwise a replaced model that stays alive would keep signalling contrast changes here.
    disconnect(m_hdrConnection);
    m_outputModel = model;
    if (model)
        m_hdrConnection = connect(model, &VideoInfoModel::isHDRChanged, this,
                                  &SpatialVideoPlayerViewModel::controlContrastChanged);
    emit outputVideoTranscodingModelChanged();
    emit controlContrastChanged();
}

double SpatialVideoPlayerViewModel::controlContrast() const {
    // The guarded pointer turns null when the model is destroyed, which gives 1.
    return m_outputModel && m_outputModel->isHDR() ? 2.0 : 1.0;
}

void SpatialVideoPlayerViewModel::setIsFullScreen(bool isFullScreen) {
    if (m_isFullScreen == isFullScreen)
        return;
    m_isFullScreen = isFullScreen;
    emit isFullScreenChanged();
}

void SpatialVideoPlayerViewModel::setPreviewMode(PreviewMode mode) {
    if (m_previewMode == mode)
        return;
    m_previewMode = mode;
    emit previewModeChanged();
}

void SpatialVideoPlayerViewModel::setIsSpatialVideo(bool isSpatialVideo) {
    if (m_isSpatialVideo == isSpatialVideo)
        return;
    m_isSpatialVideo = isSpatialVideo;
    emit isSpatialVideoChanged();
}

void SpatialVideoPlayerViewModel::setIsControlVisible(bool isControlVisible) {
    if (m_isControlVisible == isControlVisible)
        return;
    m_isControlVisible = isControlVisible;
    emit isControlVisibleChanged();
}

void SpatialVideoPlayerViewModel::setCheckState(std::function<bool()> checkState) {
    m_checkState = std::move(checkState);
}

void SpatialVideoPlayerViewModel::loadVideo() {
    auto request = std::make_shared<VideoRequest>();
    request->asset = m_avAsset;
    request->HSBSCode = previewLayoutCode(m_previewMode);
    request->inverse = previewSwapsEyes(m_previewMode);
    // The same movie loaded again (the return to the active state, a new
    // preview mode, the end of a job, the render view's new window) keeps
    // its place: the load shows its first frame, and the reader is sought
    // back at once on the engine's queue, before the window draws again.
    const bool again = m_avAsset && m_avAsset == m_loadedAsset;
    // Recorded when the load is asked for, not when it answers, so a second load started meanwhile
    // already counts as the same movie. The comparison above must come first.
    m_loadedAsset = m_avAsset;
    const double place = again ? m_handler->seekPosition() : 0;
    m_handler->readerWillLoad(again);
    // The engine answers on its own queue; the reader reaches the handler on
    // the GUI thread, and not at all once the player is gone.
    QPointer<SpatialEnginePlayerControlHandler> handler = m_handler;
    m_loader(std::move(request), [handler, again, place](std::shared_ptr<VideoRead> reader) {
        // With the position at 12.5 s, a reload seeks the new reader to 12.5 here; if the user
        // scrubs to 20 before the posted block runs, the handler then seeks to 20. A reader that
        // is null, failed or not loaded skips this seek but is still handed on below.
        if (reader && place > 0 && !reader->failure() && reader->state() == VideoReadState::Loaded)
            reader->seekVideoTime(place);
        // The weak capture keeps a block waiting in the queue from prolonging the reader's life.
        MainThread::post([handler, weakReader = std::weak_ptr<VideoRead>(reader), again, place] {
            if (!handler)
                return;
            handler->setReader(weakReader);
            // Moved meanwhile: the reader goes where the scrubber now is.
            if (again && handler->seekPosition() != place)
                handler->seek(handler->seekPosition());
        });
    });
}

void SpatialVideoPlayerViewModel::cyclePreviewMode() {
    setPreviewMode(nextPreviewMode(m_previewMode));
    loadVideo();
}

void SpatialVideoPlayerViewModel::toggleFullScreen() {
    setIsFullScreen(!m_isFullScreen);
}

void SpatialVideoPlayerViewModel::toggleControlVisible() {
    setIsControlVisible(!m_isControlVisible);
}

// Needs the play view in place: SpatialPlayViewRep sets it before signalling `appeared` and takes
// the render item in afterwards, so a call made on that signal precedes the move into the window.
void SpatialVideoPlayerViewModel::registerWindowHook() {
    const std::shared_ptr<SpatialPlayView> playView = LumoSpatialEngine::shared().playView();
    if (!playView)
        return;
    // Guarded because the play view belongs to the process-wide render item and can outlive this
    // player.
    playView->didDisplayerWindow([player = QPointer<SpatialVideoPlayerViewModel>(this)] {
        if (player)
            player->windowDidShowRenderView();
    });
}

void SpatialVideoPlayerViewModel::windowDidShowRenderView() {
    if (!m_checkState || !m_checkState())
        return;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kLoadVideoNotification));
}

}  // namespace lumo
