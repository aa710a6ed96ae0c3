/*
 * Runs one movie conversion at a time, from the button press through the save into the photo
 * library to the closing message. transcode() starts the conversion hook and chains two
 * continuations: the first reads the result and starts the save on a worker thread, the second
 * reports how the save went. Both end in finish(), which returns the screen to idle. The running
 * flag is shared with the player, which asks it before reloading. The outside effects of a job
 * mostly go through the Environment hooks, while messages, orientation and notifications use
 * shared objects directly.
 */
#include "single/VideoTranscodingViewModel.h"

#include "batch/ProgressHud.h"
#include "conversion/TranscodingError.h"
#include "facade/LumoSpatialEngine.h"
#include "files/Bundle.h"
#include "format/DateHelpers.h"
#include "saving/PhotoLibraryStorage.h"
#include "screens/ExportCardState.h"
#include "single/ReviewPromptRule.h"
#include "system/IdleTimer.h"
#include "system/NotificationCenter.h"
#include "system/OrientationLock.h"
#include "system/ReviewRequestModifier.h"
#include "system/SettingsStore.h"
#include "vocabulary/Localized.h"

#include <QDebug>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace lumo {

VideoTranscodingViewModel::Environment VideoTranscodingViewModel::defaultEnvironment() {
    Environment environment;
    environment.transcodingVideo = [](VideoInfoModel& input, VideoInfoModel& output, const QString& title,
                                      ProgressBlock progress) {
        return TranscodingConversion::shared().transcodingVideo(input, output, title, std::move(progress));
    };
    environment.cancelConvert = [] { TranscodingConversion::shared().cancelConversion(); };
    environment.cleanEngine = [] { LumoSpatialEngine::shared().clean(); };
    environment.saveToPhotoLibrary = [](const QString& path, std::optional<GeoLocation> location,
                                        std::optional<QDateTime> creationDate) {
        return PhotoLibraryStorage::saveToPhotoLibrary(path, std::nullopt, AssetResourceType::video, true, location,
                                                       creationDate);
    };
    // The screen's own inhibition, released with the screen.
    auto idleTimer = std::make_shared<IdleTimer>();
    // The timer is held by a shared pointer because std::function copies its closure: copies of
    // the environment then act on one inhibition, which lives until the last copy is gone.
    environment.setIdleTimerDisabled = [idleTimer](bool disabled) { idleTimer->setIdleTimerDisabled(disabled); };
    environment.requestReview = [] { ReviewRequestModifier::requestDefaultReview(); };
    environment.appVersion = [] { return Bundle::appVersionWithBuild(); };
    return environment;
}

VideoTranscodingViewModel::VideoTranscodingViewModel(QObject* parent)
    : VideoTranscodingViewModel(defaultEnvironment(), parent) {}

VideoTranscodingViewModel::VideoTranscodingViewModel(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)), m_player(new SpatialVideoPlayerViewModel(this)) {
    // transcode() calls this hook without testing it, so it is filled in here; the other hooks may
    // stay empty and are tested where they are used.
    if (!m_environment.now)
        m_environment.now = [] { return QDateTime::currentDateTime(); };
    // No reload of its own while a job runs: the job's end reloads.
    m_player->setCheckState([this] { return !m_isTranscoding; });
    // The player owns the full screen state and this model only forwards it. The orientation is
    // locked before the signal goes out, so listeners already find the new lock in place.
    connect(m_player, &SpatialVideoPlayerViewModel::isFullScreenChanged, this, [this] {
        OrientationLock::lock(m_player->isFullScreen() ? OrientationLock::kLandscape : OrientationLock::kPortrait,
                              true);
        emit isFullScreenChanged();
    });
}

VideoTranscodingViewModel::~VideoTranscodingViewModel() = default;

void VideoTranscodingViewModel::setInputVideoTranscodingModel(VideoInfoModel* model) {
    if (m_input == model)
        return;
    m_input = model;
    const AssetRef asset = model ? model->avAsset() : nullptr;
    // A missing model or asset is replaced by an asset with an empty path, so the player drops the
    // former movie instead of keeping it. Setting the same model again returns above and does not
    // read its asset anew.
    m_player->setAvAsset(asset ? asset : Asset::assetWithPath({}));
    m_player->setIsSpatialVideo(model && model->format() == Video3DFormat::mvhevc);
    emit modelsChanged();
}

void VideoTranscodingViewModel::setOutputVideoTranscodingModel(VideoInfoModel* model) {
    if (m_output == model)
        return;
    m_output = model;
    m_player->setOutputVideoTranscodingModel(model);
    emit modelsChanged();
}

void VideoTranscodingViewModel::setIsSingle(bool isSingle) {
    if (m_isSingle == isSingle)
        return;
    m_isSingle = isSingle;
    emit isSingleChanged();
}

bool VideoTranscodingViewModel::isFullScreen() const { return m_player->isFullScreen(); }

QString VideoTranscodingViewModel::progressPercent() const {
    // The percent text comes from a card state built for this one call, so the wording has a
    // single source; the two absent values are not needed for it.
    return ExportCardState(m_transcodingProgress, exportTitle(), true, std::nullopt, std::nullopt).percentText();
}

QString VideoTranscodingViewModel::exportTitle() const { return localized(kExportTitleKey); }

void VideoTranscodingViewModel::setIsTranscoding(bool transcoding) {
    if (m_isTranscoding == transcoding)
        return;
    m_isTranscoding = transcoding;
    emit isTranscodingChanged();
}

void VideoTranscodingViewModel::setTranscodingProgress(float progress) {
    // An unchanged fraction emits nothing: after 0.25, a second 0.25 causes no update, while 0.26
    // does.
    if (m_transcodingProgress == progress)
        return;
    m_transcodingProgress = progress;
    emit transcodingProgressChanged();
}

void VideoTranscodingViewModel::setFailureReason(const QString& reason, bool cancelled) {
    // The text and the cancelled flag share one signal, so both are compared and both are stored
    // before it is emitted; a listener never sees a new text with an old flag.
    if (m_failureReason == reason && m_wasCancelled == cancelled)
        return;
    m_failureReason = reason;
    m_wasCancelled = cancelled;
    emit failureReasonChanged();
}

void VideoTranscodingViewModel::setOutputFileURL(std::optional<QUrl> url) {
    if (m_outputFileURL == url)
        return;
    m_outputFileURL = std::move(url);
    emit outputFileURLChanged();
}

bool VideoTranscodingViewModel::transcode() {
    // Checked and set here, on the GUI thread, before anything can wait: a
    // second press can never start a second job.
    if (m_isTranscoding)
        return false;
    // This refusal comes before any state changes: the flag stays false, the former failure reason
    // is kept and transcodingFinished is not emitted.
    if (!m_input || !m_output || !m_environment.transcodingVideo) {
        ProgressHud::shared().showFailure(localized(kFailedText));
        return false;
    }
    // The flag goes up before the conversion hook is called, so the player's check already refuses
    // a reload while the hook runs. The resets then clear what the last job left, including its
    // cancelled flag.
    setIsTranscoding(true);
    setTranscodingProgress(0);
    setFailureReason(QString());
    // The title is the start time down to the second on a 24-hour clock, so a job begun at
    // 14:07:09 ends its title in 140709.
    const QString title = string(m_environment.now(), QStringLiteral("yyyyMMddHHmmss"));
    QPointer<VideoTranscodingViewModel> self(this);
    QFuture<std::optional<QUrl>> conversion =
        m_environment.transcodingVideo(*m_input, *m_output, title, [self](float fraction) {
            if (!self)
                return;
            self->setTranscodingProgress(fraction);
            qDebug().noquote().nospace() << "Export Progress:" << self->m_transcodingProgress;
        });
    // Where the library files the movie: the input asset's place and date.
    std::optional<GeoLocation> location;
    std::optional<QDateTime> creationDate;
    // Place and date are copied now because the input model may be gone when the conversion ends.
    // The date is read as UTC milliseconds; without a library asset both stay empty.
    if (m_input->phAsset()) {
        location = m_input->phAsset()->location;
        creationDate = QDateTime::fromMSecsSinceEpoch(m_input->phAsset()->creationDateMs, Qt::UTC);
    }
    // A finished movie is saved even when the screen has gone meanwhile: the
    // endings run on the application object and touch the screen only while
    // it exists.
    QObject* context = QCoreApplication::instance();
    if (!context)
        context = this;
    // The hook is copied out so that the save still has it after the screen and its environment
    // are destroyed.
    auto save = m_environment.saveToPhotoLibrary;
    // Taking the future itself, not its value, lets this continuation run after a failure too;
    // result() then rethrows the stored exception inside the try. When nothing is thrown but no
    // URL came back, the initial reason stands.
    conversion.then(context, [self, context, save, location, creationDate](QFuture<std::optional<QUrl>> outcome) {
        std::optional<QUrl> output;
        QString reason = localized(kNothingToReadText);
        bool cancelled = false;
        try {
            output = outcome.result();
        } catch (const TranscodingError& error) {
            qWarning().noquote() << QString::fromStdString(error.error().description);
            cancelled = error.error().isCancelled();
            reason = cancelled ? localized(kCancelledText) : QString::fromStdString(error.error().description);
        } catch (const std::exception& error) {
            qWarning().noquote() << error.what();
            reason = QString::fromUtf8(error.what());
        }
        if (self)
            self->setOutputFileURL(output);
        if (!output) {
            if (self)
                self->setFailureReason(reason, cancelled);
            finish(self, false);
            return;
        }
        const QString path = output->toLocalFile();
        // The returned optional carries the failure, not the success: nullopt means the library
        // took the movie, a string says why it did not. A missing hook counts as a failure.
        QtConcurrent::run([save, path, location, creationDate]() -> std::optional<QString> {
            if (!save)
                return QStringLiteral("no photo library");
            const SaveResult saved = save(path, location, creationDate);
            if (saved.ok())
                return std::nullopt;
            return QString::fromStdString(saved.error().description);
        }).then(context, [self](std::optional<QString> failure) {
            // The library keeps a refused movie in its pending folder; the
            // user is told it did not reach the album.
            if (failure) {
                qWarning().noquote() << *failure;
                if (self)
                    self->setFailureReason(localized(kNotSavedText).arg(*failure));
            }
            // The reason is set before this call, so whoever handles transcodingFinished can
            // already read it.
            finish(self, !failure);
        });
    });
    return true;
}

// Static with a guarded pointer, because the message and the notification are due even without a
// screen. The flag must drop before the post: the player's check refuses a reload while it is set,
// so the other order would lose the reload.
void VideoTranscodingViewModel::finish(QPointer<VideoTranscodingViewModel> self, bool saved) {
    if (saved)
        ProgressHud::shared().showSuccess(localized(kSavedText));
    else
        ProgressHud::shared().showFailure(localized(kFailedText));
    if (self)
        self->setIsTranscoding(false);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(SpatialVideoPlayerViewModel::kLoadVideoNotification));
    if (self)
        emit self->transcodingFinished(saved);
}

// Only passes the request on. The flag and the reason change later, when the conversion's future
// ends and its continuation sees the cancelled error.
void VideoTranscodingViewModel::cancel() {
    if (m_environment.cancelConvert)
        m_environment.cancelConvert();
}

void VideoTranscodingViewModel::appear() {
    if (m_environment.setIdleTimerDisabled)
        m_environment.setIdleTimerDisabled(true);
    SettingsStore& store = m_environment.store ? *m_environment.store : SettingsStore::shared();
    const QString version = m_environment.appVersion ? m_environment.appVersion() : Bundle::appVersionWithBuild();
    ReviewPromptRule::apply(store, version, m_environment.requestReview);
}

void VideoTranscodingViewModel::disappear() {
    if (m_environment.setIdleTimerDisabled)
        m_environment.setIdleTimerDisabled(false);
    if (m_environment.cleanEngine)
        m_environment.cleanEngine();
    // Applies only to a movie opened on its own whose model still has a file. The default
    // environment leaves this hook empty, so it takes effect only with an environment given to the
    // constructor.
    if (m_isSingle && m_input && m_input->fileURL() && m_environment.stopAccessingFile)
        m_environment.stopAccessingFile(*m_input->fileURL());
}

}  // namespace lumo
