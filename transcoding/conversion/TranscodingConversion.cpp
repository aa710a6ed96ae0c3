/*
 * Runs photo and movie conversions and returns each result as a future that is finished on the GUI
 * thread. A call reads the models there, lets a plan choose the file name and engine record,
 * reserves the output file and starts the work: movies go straight to the engine, photos by way of
 * a pool thread to the engine or the depth road. The callbacks share an Outcome that lets one
 * result through. A failure after the reservation removes the reserved file first. The GUI
 * thread's event loop has to run for the futures to finish.
 */
#include "conversion/TranscodingConversion.h"
#include "conversion/ImageConversionPlan.h"
#include "conversion/TranscodingError.h"
#include "conversion/VideoConversionPlan.h"
#include "saving/CaptureFolder.h"
#include "library/ImageInfoExtractor.h"
#include "settings/SettingsViewModel.h"
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <cmath>

namespace lumo {
namespace {

using UrlPromise = QPromise<std::optional<QUrl>>;

constexpr int kMaxNameAttempts = 1000;

// Queued on the GUI thread, in the order of the calls.
void onGuiThread(std::function<void()> work) {
    // The work waits for the event loop even when the caller is on the GUI thread, so it does not
    // run inside this call. std::function must be copyable while QPromise is not, hence the
    // outcomes captured as shared pointers.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Runs `work` on the GUI thread and returns its value.
template <typename T>
T onGuiThreadNow(const std::function<T()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the thread it is made from would deadlock, so the work runs
    // directly.
    if (QThread::currentThread() == app->thread())
        return work();
    // The caller is blocked until the lambda has run, which is what makes the captures by
    // reference valid. The optional spares T a default constructor. The GUI thread must not be
    // waiting for this caller, or neither can go on.
    std::optional<T> value;
    QMetaObject::invokeMethod(app, [&] { value.emplace(work()); }, Qt::BlockingQueuedConnection);
    return std::move(*value);
}

// One conversion's single outcome, delivered on the GUI thread.
struct Outcome {
    UrlPromise promise;
    // Atomic so that callbacks can compete for the outcome from any thread. The first exchange
    // returns false, so claim() yields true once and false from then on.
    std::atomic<bool> ended{false};

    // Started at once, so a future taken from the promise counts as running before any work
    // begins.
    Outcome() { promise.start(); }
    // Claims the outcome; false when it was already given.
    bool claim() { return !ended.exchange(true); }
    // On the GUI thread; only the first outcome counts.
    void succeed(std::optional<QUrl> url) {
        if (delivered)
            return;
        delivered = true;
        promise.addResult(std::move(url));
        promise.finish();
    }
    void fail(const Error& error) {
        if (delivered)
            return;
        delivered = true;
        // The future keeps the exception and throws it where its result is asked for.
        promise.setException(TranscodingError(error));
        promise.finish();
    }
    // A plain bool is enough because it is read and written on the GUI thread alone. It is
    // separate from `ended`, which is set earlier, when the result is decided but not yet
    // delivered.
    bool delivered = false;
};

std::shared_ptr<Outcome> makeOutcome() { return std::make_shared<Outcome>(); }

// For errors found before the work starts. The failure is queued, so a caller on the GUI thread
// holds the future before it finishes and sees the same order as with a late failure.
QFuture<std::optional<QUrl>> failedAtOnce(const std::shared_ptr<Outcome>& outcome, Error error) {
    QFuture<std::optional<QUrl>> future = outcome->promise.future();
    outcome->claim();
    onGuiThread([outcome, error = std::move(error)] { outcome->fail(error); });
    return future;
}

// A model without a source is not an error: the future finishes with an empty optional and no file
// is reserved.
QFuture<std::optional<QUrl>> noUrl(const std::shared_ptr<Outcome>& outcome) {
    QFuture<std::optional<QUrl>> future = outcome->promise.future();
    outcome->claim();
    onGuiThread([outcome] { outcome->succeed(std::nullopt); });
    return future;
}

Error outputMissing() {
    return TranscodingError::make(ErrorKind::Io, TranscodingError::kOutputMissing,
                                  "The conversion reported success but wrote no file")
        .error();
}

bool isWritten(const QString& path) {
    const QFileInfo info(path);
    // The size matters because reserveOutput leaves an empty file under this name; mere existence
    // would take an untouched reservation for a result.
    return info.isFile() && info.size() > 0;
}

// On the GUI thread: the file's URL when it was written, else an error and no file.
void finishWritten(const std::shared_ptr<Outcome>& outcome, const QString& path) {
    if (isWritten(path)) {
        outcome->succeed(QUrl::fromLocalFile(path));
    } else {
        QFile::remove(path);
        outcome->fail(outputMissing());
    }
}

// The 2D road, on a worker: the depth model fetched and loaded once, then
// the photo warped into a stereo HEIC.
void convertOnTheDepthRoad(const ConversionServices& services, const std::shared_ptr<Outcome>& outcome,
                           const QString& outputPath, const std::string& inputPath) {
    // Shared by the steps below. The file is removed before the outcome is queued, so it is gone
    // when the caller learns of the failure. The queued lambda copies what it needs because it
    // outlives this function.
    const auto failed = [&](const Error& error) {
        qWarning().noquote() << "❌2D转3D失败:" + QString::fromStdString(error.description);
        QFile::remove(outputPath);
        onGuiThread([outcome, error] { outcome->fail(error); });
    };
    // The steps run in this order and block the worker; the first that fails ends the conversion,
    // so no model is fetched when the warp cannot be set up.
    if (Status status = services.setUpDepthWarp(); !status.ok())
        return failed(status.error());
    Result<QStringList> model = services.fetchDepthModel();
    if (!model.ok())
        return failed(model.error());
    // first() below requires a list that is not empty, even after a fetch that reported success.
    if (model.value().isEmpty())
        return failed(
            TranscodingError::make(ErrorKind::InvalidInput, TranscodingError::kModelMissing, "modelURL不存在").error());
    if (Status status = services.loadDepthModelIfNeeded(model.value().first().toStdString()); !status.ok())
        return failed(status.error());
    Result<std::string> written = services.convertDepthImage(inputPath, outputPath.toStdString());
    if (!written.ok())
        return failed(written.error());
    if (!isWritten(outputPath))
        return failed(outputMissing());
    onGuiThread([outcome, outputPath] { outcome->succeed(QUrl::fromLocalFile(outputPath)); });
}

}  // namespace

TranscodingConversion& TranscodingConversion::shared() {
    // Allocated once and never deleted, so it is still there while the application shuts down. The
    // maker is passed as a function, so a changed setting applies from the next conversion on.
    static TranscodingConversion* conversion = new TranscodingConversion(
        ConversionServices::shared(), QString(), [] { return SettingsViewModel::shared().settings().maker; });
    return *conversion;
}

TranscodingConversion::TranscodingConversion(ConversionServices services, QString temporaryDirectory,
                                             std::function<QString()> maker)
    : m_services(std::move(services)), m_temporaryDirectory(std::move(temporaryDirectory)), m_maker(std::move(maker)) {}

// Creates an empty file to hold the name and returns its path. Whoever receives it must fill the
// file or remove it.
Result<QString> TranscodingConversion::reserveOutput(const QString& fileName) const {
    // The outputs are this process's, written where no other process takes them.
    const QString folder = m_temporaryDirectory.isEmpty() ? CaptureFolder::of() : m_temporaryDirectory;
    QDir().mkpath(folder);  // a failure shows when the file is made
    const QDir directory(folder);
    // Splits at the last dot, so a title with dots stays whole: "a.b_SpatialPhoto.heic" gives
    // "a.b_SpatialPhoto" and ".heic", and its second attempt is "a.b_SpatialPhoto-2.heic". File
    // names from the plans carry an extension.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString stem = fileName.left(dot);
    const QString extension = fileName.mid(dot);
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QString name = attempt == 1 ? fileName : stem + u'-' + QString::number(attempt) + extension;
        QFile file(directory.filePath(name));
        // NewOnly makes the check and the creation one step, so two conversions with the same
        // title cannot both get the name. The file is closed when `file` leaves the scope; the
        // empty file stays.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return file.fileName();
        // If the file is still absent, the name was not the obstacle, the folder was, and further
        // numbers would fail the same way.
        if (!file.exists())
            return TranscodingError::make(ErrorKind::Io, TranscodingError::kOutputUnavailable,
                                          "Cannot create the output file: " + file.errorString().toStdString())
                .error();
    }
    return TranscodingError::make(ErrorKind::Io, TranscodingError::kOutputUnavailable,
                                  "No free output name for " + fileName.toStdString())
        .error();
}

QFuture<std::optional<QUrl>> TranscodingConversion::transcodingVideo(VideoInfoModel& inputModel,
                                                                     VideoInfoModel& outputModel,
                                                                     const QString& title,
                                                                     ProgressBlock progressBlock) {
    // Both models are read on the GUI thread and are no longer used once this function returns, so
    // the running conversion does not depend on their lifetime.
    const std::shared_ptr<Outcome> outcome = makeOutcome();
    const AssetRef asset = onGuiThreadNow<AssetRef>([&] { return inputModel.avAsset(); });
    if (!asset)
        return noUrl(outcome);
    Result<VideoConversionPlan> plan = onGuiThreadNow<Result<VideoConversionPlan>>([&]() -> Result<VideoConversionPlan> {
        Result<VideoConversionPlan> made = VideoConversionPlan::make(inputModel, outputModel, title, m_maker());
        // The output model follows the plan, so what it shows matches what will be written. This
        // sits in the same GUI-thread call as the planning, so no other change can come between
        // them.
        if (made.ok() && made.value().forcesH265)
            outputModel.setCodec(VideoCodec::h265);
        return made;
    });
    if (!plan.ok())
        return failedAtOnce(outcome, plan.error());
    Result<QString> path = reserveOutput(plan.value().fileName);
    if (!path.ok())
        return failedAtOnce(outcome, path.error());

    QFuture<std::optional<QUrl>> future = outcome->promise.future();
    const QString outputPath = path.value();
    std::shared_ptr<VideoSetting> setting = plan.value().setting;
    // The plan knows only a file name; the full path exists once the reservation has succeeded and
    // must be set before the engine gets the record.
    setting->path = QDir::toNativeSeparators(outputPath).toStdString();
    // The handler may be called many times, with an error or a fraction. It holds no reference to
    // this object or to the models.
    m_services.convertVideo(asset, setting, [outcome, outputPath, progressBlock](std::optional<Error> error,
                                                                                 double fraction) {
        if (outcome->ended)
            return;  // nothing counts after the outcome
        if (error) {
            // Two calls can both pass the check of `ended` above; claim() lets one of them go on.
            if (!outcome->claim())
                return;
            onGuiThread([outcome, outputPath, error = std::move(*error)] {
                QFile::remove(outputPath);
                outcome->fail(error);
            });
            return;
        }
        // A fraction that is not a number or is infinite is dropped here and reaches neither the
        // progress block nor the completion test.
        if (!std::isfinite(fraction))
            return;
        // Queued before the completion below, so the block receives 1.0 before the future
        // finishes.
        if (progressBlock)
            onGuiThread([progressBlock, value = float(fraction)] { progressBlock(value); });
        // Completion is the exact value 1.0; 0.999 is progress like any other. The engine's word
        // is not enough: finishWritten still looks for a file with content.
        if (fraction == 1.0 && outcome->claim())
            onGuiThread([outcome, outputPath] { finishWritten(outcome, outputPath); });
    });
    return future;
}

QFuture<std::optional<QUrl>> TranscodingConversion::transcodingImage(ImageInfoModel& inputModel,
                                                                     ImageInfoModel& outputModel, bool inverse,
                                                                     const QString& title) {
    const std::shared_ptr<Outcome> outcome = makeOutcome();
    const std::optional<QUrl> inputURL = onGuiThreadNow<std::optional<QUrl>>([&] { return inputModel.fileURL(); });
    if (!inputURL)
        return noUrl(outcome);
    // Copied now for the error text, because the worker must not read the model.
    const QString inputName = onGuiThreadNow<QString>([&] { return inputModel.fileDisplayName(); });
    Result<ImageConversionPlan> plan = onGuiThreadNow<Result<ImageConversionPlan>>([&]() -> Result<ImageConversionPlan> {
        Result<ImageConversionPlan> made = ImageConversionPlan::make(inputModel, outputModel, inverse, title, m_maker());
        if (made.ok() && made.value().writesHeic)
            outputModel.setImageCompressFormat(ImageCompressFormat::heic);
        return made;
    });
    if (!plan.ok())
        return failedAtOnce(outcome, plan.error());
    Result<QString> path = reserveOutput(plan.value().fileName);
    if (!path.ok())
        return failedAtOnce(outcome, path.error());

    QFuture<std::optional<QUrl>> future = outcome->promise.future();
    const QString outputPath = path.value();
    const QUrl inputFile = *inputURL;
    const std::string inputPath = inputURL->toLocalFile().toStdString();
    std::shared_ptr<ImageSetting> setting = plan.value().setting;
    // Null on the depth road, which takes the two paths as arguments instead.
    if (setting) {
        setting->url = inputPath;
        setting->outURL = outputPath.toStdString();
    }
    // On the photo road nothing competes through claim(); `delivered` alone keeps a second answer
    // out.
    outcome->claim();

    // Reading and converting would block the caller, so they run on a pool thread. The services
    // are copied into the job, which therefore does not use this object.
    QThreadPool::globalInstance()->start([services = m_services, outcome, outputPath, inputFile, inputName,
                                          inputPath, setting] {
        // A photo that cannot be read fails as such before either road takes
        // it: the depth road would first ask for its model, and the engine
        // would call it no stereo photo.
        if (const std::optional<QString> reason = ImageInfoExtractor::unreadableReason(inputFile)) {
            const Error error = TranscodingError::make(ErrorKind::InvalidInput, TranscodingError::kSourceUnreadable,
                                                       ("Cannot read " + inputName + ": " + *reason).toStdString())
                                    .error();
            qWarning().noquote() << "❌图片转换失败:" + QString::fromStdString(error.description);
            QFile::remove(outputPath);
            onGuiThread([outcome, error] { outcome->fail(error); });
            return;
        }
        // A missing record is the plan's sign for a 2D source.
        if (!setting) {
            convertOnTheDepthRoad(services, outcome, outputPath, inputPath);
            return;
        }
        services.convertImage(setting, [outcome, outputPath](std::optional<Error> error) {
            // The answer moves to the GUI thread before it is examined, since `delivered` may be
            // read only there.
            onGuiThread([outcome, outputPath, error = std::move(error)] {
                if (outcome->delivered)
                    return;  // the engine answers once; a second answer changes nothing
                if (error) {
                    qWarning().noquote() << "❌图片转换失败:" + QString::fromStdString(error->description);
                    QFile::remove(outputPath);
                    outcome->fail(*error);
                    return;
                }
                // Success only once the file is there: an answer without one fails.
                if (isWritten(outputPath))
                    qInfo().noquote() << "✅图片转换成功";
                else
                    qWarning().noquote() << "❌图片转换失败:" + QString::fromStdString(outputMissing().description);
                // Logging above decided nothing; this call delivers the URL, or removes the file
                // and fails.
                finishWritten(outcome, outputPath);
            });
        });
    });
    return future;
}

// Asks both the engine and the model download to stop, since a conversion may be in either. The
// futures are not touched here; they finish when the stopped work reports back. Either function
// may be left unset, and calling an empty std::function would throw.
void TranscodingConversion::cancelConversion() {
    if (m_services.cancelConvert)
        m_services.cancelConvert();
    if (m_services.cancelDepthModelFetch)
        m_services.cancelDepthModelFetch();
}

}  // namespace lumo
