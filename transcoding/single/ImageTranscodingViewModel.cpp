/*
 * Runs the single-image page: it loads the input picture, renders two stereo previews for spatial
 * photos, and exports the result to the photo library. Previews and export share one job flag, so
 * they run one after the other; an export requested during the previews is marked and started when
 * they end. Conversions continue through futures bound to the overlay or the application, not to
 * this object, so they outlive the page and reach it through a weak pointer. The services are set
 * up by useServices or, failing that, fetched on first use.
 */
#include "single/ImageTranscodingViewModel.h"

#include "batch/ProgressHud.h"
#include "conversion/TranscodingConversion.h"
#include "conversion/TranscodingError.h"
#include "download/LumoODRManager.h"
#include "handler/LumoAIStereoPairHandler.h"
#include "image/ImageThumbnail.h"
#include "saving/PhotoLibraryStorage.h"
#include "system/OrientationLock.h"
#include "vocabulary/Localized.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFuture>
#include <QGuiApplication>
#include <QStyleHints>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace lumo {
namespace {

QString text(const char* source) { return localized(source); }

// The whole picture, upright, as large as the readers allow.
std::optional<QImage> loadPicture(const QString& path) {
    return ImageThumbnail::make(path, ImageThumbnail::kMaxSourceSide);
}

}  // namespace

ImageTranscodingViewModel::ImageTranscodingViewModel(QObject* parent)
    : QObject(parent), m_conversion(nullptr), m_odrManager(nullptr), m_pairHandler(nullptr), m_hud(nullptr) {
    m_singleTap.setSingleShot(true);
    connect(&m_singleTap, &QTimer::timeout, this, &ImageTranscodingViewModel::toggleActionButtons);
}

ImageTranscodingViewModel::~ImageTranscodingViewModel() {
    // A page destroyed while still shown would otherwise leave the display kept awake.
    if (m_shown)
        disappear();
}

bool ImageTranscodingViewModel::isIdleTimerDisabled() const {
    return m_idleTimer.isIdleTimerDisabled();
}

// To take effect from the start, call this before appear or transcode; otherwise ensureServices
// fills in the shared objects. All four go in together because ensureServices tests only the
// conversion pointer.
void ImageTranscodingViewModel::useServices(TranscodingConversion& conversion, LumoODRManager& odrManager,
                                            LumoAIStereoPairHandler& pairHandler, ProgressHud& hud) {
    m_conversion = &conversion;
    m_odrManager = &odrManager;
    m_pairHandler = &pairHandler;
    m_hud = &hud;
}

QString ImageTranscodingViewModel::title() { return text("Image Transcoding"); }
QString ImageTranscodingViewModel::transcodingText() { return text("Transcoding"); }
QString ImageTranscodingViewModel::exportingText() { return text("Exporting..."); }
QString ImageTranscodingViewModel::savedText() { return text("Saved To Album"); }
QString ImageTranscodingViewModel::failedText() { return text("Transcoding Failed"); }
// Shown as it is, untranslated.
QString ImageTranscodingViewModel::downloadingText() { return QStringLiteral("Downloading AI Models"); }
QString ImageTranscodingViewModel::loadingText() { return text("Loading AI Models"); }

void ImageTranscodingViewModel::setInputModel(ImageInfoModel* model) {
    if (m_inputModel == model)
        return;
    m_inputModel = model;
    emit inputModelChanged();
}

void ImageTranscodingViewModel::setOutputModel(ImageInfoModel* model) {
    if (m_outputModel == model)
        return;
    m_outputModel = model;
    emit outputModelChanged();
}

void ImageTranscodingViewModel::setIsSingle(bool single) {
    if (m_isSingle == single)
        return;
    m_isSingle = single;
    emit isSingleChanged();
}

void ImageTranscodingViewModel::setIsFullScreen(bool fullScreen) {
    if (m_isFullScreen == fullScreen)
        return;
    m_isFullScreen = fullScreen;
    OrientationLock::lock(fullScreen ? OrientationLock::kLandscape : OrientationLock::kPortrait, true);
    emit isFullScreenChanged();
}

void ImageTranscodingViewModel::toggleActionButtons() {
    m_isActionButtonsHidden = !m_isActionButtonsHidden;
    emit isActionButtonsHiddenChanged();
}

void ImageTranscodingViewModel::previewTapped() {
    // The tap is held back for the double-click interval. If a second tap follows in time,
    // previewDoubleTapped stops the timer and the buttons do not flicker on the way to full
    // screen.
    m_singleTap.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void ImageTranscodingViewModel::previewDoubleTapped() {
    m_singleTap.stop();
    toggleFullScreen();
}

void ImageTranscodingViewModel::nextPreviewMode() {
    if (!m_isInputSpatialImage)
        return;
    // Qualified with the namespace because the member of the same name would otherwise hide the
    // free function.
    m_previewMode = lumo::nextPreviewMode(m_previewMode);
    emit previewModeChanged();
    emit previewImageChanged();
}

// The cross-eyed mode shows the plain stereo preview, the parallel-eyed mode the inverse one, and
// any other mode the input picture. A preview not yet rendered, or one that failed, comes back as
// a null image.
QImage ImageTranscodingViewModel::previewImage() const {
    const std::optional<QImage>* shown = &m_previewNormal;
    if (m_previewMode == PreviewMode::crossEyed)
        shown = &m_previewFSBS;
    else if (m_previewMode == PreviewMode::parallelEyed)
        shown = &m_previewFSBSInverse;
    return shown->value_or(QImage());
}

void ImageTranscodingViewModel::setJobRunning(bool running) {
    if (m_jobRunning == running)
        return;
    m_jobRunning = running;
    emit isJobRunningChanged();
}

void ImageTranscodingViewModel::setExporting(bool exporting) {
    if (m_exporting == exporting)
        return;
    m_exporting = exporting;
    emit isExportingChanged();
}

void ImageTranscodingViewModel::setFailureReason(const QString& reason) {
    if (m_failureReason == reason)
        return;
    m_failureReason = reason;
    emit failureReasonChanged();
}

void ImageTranscodingViewModel::ensureServices() {
    if (m_conversion)
        return;
    m_conversion = &TranscodingConversion::shared();
    m_odrManager = &LumoODRManager::shared();
    m_pairHandler = &LumoAIStereoPairHandler::shared();
    m_hud = &ProgressHud::shared();
}

void ImageTranscodingViewModel::appear() {
    // Has to come first: watchDepthStack connects to the service pointers, which are null until
    // then.
    ensureServices();
    if (m_shown)
        return;
    // Guards against a second appear, which would connect the download and loading signals twice.
    m_shown = true;
    m_idleTimer.setIdleTimerDisabled(true);
    watchDepthStack();
    if (!m_inputModel || !m_inputModel->fileURL())
        return;
    const bool spatial = m_inputModel->image3DFormat() == Image3DFormat::SpatialPhoto;
    if (spatial != m_isInputSpatialImage) {
        m_isInputSpatialImage = spatial;
        emit isInputSpatialImageChanged();
    }
    // Read on the GUI thread, like the conversions that follow.
    const QUrl url = *m_inputModel->fileURL();
    m_previewNormal = url.isLocalFile() ? loadPicture(url.toLocalFile()) : std::nullopt;
    // A picture that could not be read clears the detail, so the input model does not keep a size
    // from an earlier load.
    m_inputModel->setResolutionDetail(m_previewNormal ? std::optional<QSizeF>(QSizeF(m_previewNormal->size()))
                                                      : std::nullopt);
    emit previewImageChanged();
    // A job still running, such as an export begun before the page was left and shown again, keeps
    // the previews from starting beside it. The flag is taken here because renderPreview only
    // releases it.
    if (m_isInputSpatialImage && m_outputModel && !m_jobRunning) {
        setJobRunning(true);
        renderPreview(false);
    }
}

void ImageTranscodingViewModel::disappear() {
    if (!m_shown)
        return;
    m_shown = false;
    m_idleTimer.setIdleTimerDisabled(false);
    // The overlay is shared by the process, so a hidden page must stop writing download and
    // loading messages to it. Running conversions are not cancelled.
    disconnect(m_downloadConnection);
    disconnect(m_loadingConnection);
}

void ImageTranscodingViewModel::watchDepthStack() {
    m_downloadConnection = connect(m_odrManager, &LumoODRManager::downloadProgressChanged, this,
                                   &ImageTranscodingViewModel::onDownloadProgress);
    m_loadingConnection = connect(m_pairHandler, &LumoAIStereoPairHandler::isModelLoadingChanged, this,
                                  &ImageTranscodingViewModel::onModelLoading);
}

void ImageTranscodingViewModel::onDownloadProgress() {
    const std::shared_ptr<BundleResourceRequest> request = m_odrManager->currentRequest();
    // A progress signal that comes after the request has finished is ignored, so that it cannot
    // bring the progress overlay back.
    if (request && !request->isFinished())
        m_hud->showProgress(m_odrManager->downloadProgress(), downloadingText());
}

void ImageTranscodingViewModel::onModelLoading() { m_hud->showBusy(loadingText()); }

// One of the two stereo previews: the conversion's file is read into memory
// and deleted, whatever becomes of the screen meanwhile. The inverse one
// follows the other; the job ends after both.
void ImageTranscodingViewModel::renderPreview(bool inverse) {
    QPointer<ImageTranscodingViewModel> self(this);
    // Common end of both passes, called on success and on failure alike, so a failed first preview
    // still leads to the second and the job flag is released in the end.
    auto finished = [self, inverse](std::optional<QImage> image) {
        if (!self)
            return;
        (inverse ? self->m_previewFSBSInverse : self->m_previewFSBS) = std::move(image);
        // QML is told only when the picture just stored is the one on display; the others are read
        // when the mode changes.
        if (self->m_previewMode == (inverse ? PreviewMode::parallelEyed : PreviewMode::crossEyed))
            emit self->previewImageChanged();
        // The recursion is one level deep: the pass with false starts the one with true, and that
        // one falls through to the end of the job.
        if (!inverse && self->m_inputModel && self->m_outputModel) {
            self->renderPreview(true);
            return;
        }
        emit self->previewsFinished();
        // An export asked for meanwhile takes the job over.
        if (self->m_exporting)
            self->startExport();
        else
            self->setJobRunning(false);
    };
    if (!m_inputModel || !m_outputModel) {
        finished(std::nullopt);
        return;
    }
    const QString title = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The continuation takes the QFuture instead of its value because a conversion that threw
    // would skip a continuation expecting a plain value, and finished would not be called.
    m_conversion->transcodingImage(*m_inputModel, *m_outputModel, inverse, title)
        .then(m_hud, [finished](QFuture<std::optional<QUrl>> conversion) {
            std::optional<QUrl> url;
            try {
                url = conversion.result();
            } catch (const TranscodingError&) {
                // A failed preview shows an empty picture; nothing is reported.
            }
            if (!url || !url->isLocalFile()) {
                finished(std::nullopt);
                return;
            }
            const QString path = url->toLocalFile();
            // Decoding and deleting happen together on a worker thread, so the file is removed
            // even if the page is gone. The result returns to the application's thread, where the
            // members may be touched.
            QtConcurrent::run([path] {
                std::optional<QImage> image = loadPicture(path);
                QFile::remove(path);
                return image;
            }).then(QCoreApplication::instance(), finished);
        });
}

// True means that the export was accepted, not that it succeeded; the outcome arrives with
// exportFinished. False is returned only while an earlier export is under way.
bool ImageTranscodingViewModel::transcode() {
    ensureServices();
    if (m_exporting)
        return false;
    setExporting(true);
    setFailureReason(QString());
    m_hud->showBusy(exportingText());
    // The exporting flag set above is what the end of the second preview checks, and it then calls
    // startExport with the job flag still held.
    if (m_jobRunning)
        return true;  // the previews end first
    setJobRunning(true);
    startExport();
    return true;
}

// Expects the job and exporting flags to be set already, by transcode or by the previews before
// it. Each way out ends in finishExport as long as the page exists.
void ImageTranscodingViewModel::startExport() {
    if (!m_inputModel || !m_outputModel) {
        m_hud->showFailure(failedText());
        finishExport(false);
        return;
    }
    // An input from the library passes its location and creation time on to the exported photo.
    // For other inputs both stay unset.
    const std::optional<PhotoAssetRecord> asset = m_inputModel->phAsset();
    std::optional<GeoLocation> location;
    std::optional<QDateTime> creationDate;
    if (asset) {
        location = asset->location;
        creationDate = QDateTime::fromMSecsSinceEpoch(asset->creationDateMs, Qt::UTC);
    }
    // Local time to the second, so a start at 14:07:09 gives a title ending in 140709.
    const QString title = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QPointer<ImageTranscodingViewModel> self(this);
    // Copied into a local pointer because the continuations may run after this object, and with it
    // m_hud, is gone.
    ProgressHud* hud = m_hud;
    // The overlay lives for the process: the export ends, and the library
    // gets its file, even when the screen has gone meanwhile.
    m_conversion->transcodingImage(*m_inputModel, *m_outputModel, false, title)
        .then(hud, [self, hud, location, creationDate](QFuture<std::optional<QUrl>> conversion) {
            std::optional<QUrl> url;
            try {
                url = conversion.result();
            } catch (const TranscodingError& error) {
                qWarning().noquote() << QString::fromStdString(error.error().description);
                if (self) {
                    self->m_outputImageFileURL.reset();
                    self->setFailureReason(QString::fromStdString(error.error().description));
                }
                // The message goes out whether or not the page still exists; only the page's own
                // state depends on self.
                hud->showFailure(failedText());
                if (self)
                    self->finishExport(false);
                return;
            }
            if (!url) {
                hud->showFailure(failedText());
                if (self)
                    self->finishExport(false);
                return;
            }
            if (self)
                self->m_outputImageFileURL = url;
            const QString path = url->toLocalFile();
            // A refused save keeps the file in the library's pending folder.
            QtConcurrent::run([path, location, creationDate] {
                return PhotoLibraryStorage::saveToPhotoLibrary(path, std::nullopt, AssetResourceType::photo, true,
                                                               location, creationDate)
                    .ok();
            }).then(hud, [self, hud](bool saved) {
                if (saved)
                    hud->showSuccess(savedText());
                else
                    hud->showFailure(failedText());
                if (self)
                    self->finishExport(saved);
            });
        });
}

// Both flags are cleared before the signal, so a handler of exportFinished can call transcode
// again at once and have it accepted.
void ImageTranscodingViewModel::finishExport(bool saved) {
    setExporting(false);
    setJobRunning(false);
    emit exportFinished(saved);
}

}  // namespace lumo
