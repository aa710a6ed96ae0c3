/*
 * Lists media to convert, imports them, converts them one after another and saves each result to
 * the photo library. importItems() reads on the pool and adds the rows back on the overlay's
 * thread. startTranscoding() copies the list into a Run; runTask() then converts one task and
 * finishTask() saves it and moves on, until the run ends or is cancelled. The tasks carry status
 * and progress, which the list passes on to its views as row changes.
 */
#include "batch/TranscodingListViewModel.h"
#include "conversion/TranscodingError.h"
#include "batch/ProgressHud.h"
#include "facade/LumoSpatialEngine.h"
#include "saving/CaptureFolder.h"
#include "helpers/FutureFollowUp.h"
#include "library/ImageInfoExtractor.h"
#include "saving/PhotoLibraryStorage.h"
#include "library/VideoInfoExtractor.h"
#include "settings/SettingsViewModel.h"
#include "vocabulary/Localized.h"
#include <algorithm>
#include <functional>
#include <mutex>
#include <QFuture>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace lumo {
namespace {

QString importingText() { return localized("Importing..."); }

// What an import read, and what it could not.
struct ExtractedModels {
    std::vector<std::shared_ptr<TranscodingInfoProtocol>> models;
    QList<UnreadableItem> unreadable;
};

// Runs off the GUI thread: the extractors wait for downloads.
ExtractedModels extract(TranscodingInfoProtocol::Kind kind, const std::optional<QList<QUrl>>& fileURLs,
                        const std::optional<QStringList>& identifiers,
                        const std::function<void(int, int, double, bool)>& progress) {
    ExtractedModels extracted;
    if (kind == TranscodingInfoProtocol::Kind::Video) {
        auto extraction = VideoInfoExtractor::extractVideoInfos(fileURLs, identifiers, progress);
        // The pointers are stored as the common base type; appendTasks() finds the concrete type
        // again with a cast.
        for (auto& model : extraction.models)
            extracted.models.push_back(model);
        extracted.unreadable = extraction.unreadableItems;
    } else {
        auto extraction = ImageInfoExtractor::extractImageInfos(fileURLs, identifiers, progress);
        for (auto& model : extraction.models)
            extracted.models.push_back(model);
        extracted.unreadable = extraction.unreadableItems;
    }
    return extracted;
}

// How many unreadable items the overlay names before it counts the rest.
constexpr int kNamedUnreadableItems = 3;

// The overlay's failure text for what an import could not read; empty when
// it read everything. One item: "Cannot read a.heic: why". Several that
// share a reason (a folder that is away): "Cannot read 5 items (a.heic,
// b.heic, c.heic and 2 more): why"; else each named with its own reason.
QString unreadableText(const QList<UnreadableItem>& items) {
    const int count = static_cast<int>(items.size());
    if (count == 0)
        return QString();
    const auto withReason = [](QString text, const QString& reason) {
        return reason.isEmpty() ? text : text + QStringLiteral(": ") + reason;
    };
    if (count == 1)
        return withReason(localized("Cannot read %1").arg(items.constFirst().name), items.constFirst().reason);
    // Items that all lack a reason also count as sharing one; withReason() then leaves the colon
    // out.
    const bool oneReason = std::all_of(items.begin(), items.end(), [&](const UnreadableItem& item) {
        return item.reason == items.constFirst().reason;
    });
    QStringList names;
    // With differing reasons each name carries its own, as in "Cannot read 2 items: a.heic
    // (offline), b.heic (damaged)". With a shared reason the names stay bare and the reason is
    // said once at the end.
    for (int i = 0; i < std::min(count, kNamedUnreadableItems); ++i)
        names.append(oneReason || items[i].reason.isEmpty()
                         ? items[i].name
                         : items[i].name + QStringLiteral(" (") + items[i].reason + u')');
    QString list = names.join(QStringLiteral(", "));
    if (count > kNamedUnreadableItems)
        list = localized("%1 and %2 more").arg(list).arg(count - kNamedUnreadableItems);
    const QString counted = localized("Cannot read %1 items").arg(count);
    if (oneReason)
        return withReason(counted + QStringLiteral(" (") + list + u')', items.constFirst().reason);
    return counted + QStringLiteral(": ") + list;
}

// The outcome of one library save, made on the pool.
struct SaveOutcome {
    bool ok = false;
    QString message;
};

// The library record the task's input came from, if it has one. finishTask() takes the location
// and creation date from it, and without it saves the output with neither.
std::optional<PhotoAssetRecord> sourceAsset(const TranscodingTaskModel& task) {
    if (auto video = task.videoInput())
        return video->phAsset();
    if (auto image = task.imageInput())
        return image->phAsset();
    return std::nullopt;
}

}  // namespace

// One run of the batch: the list as it was at the start and where it is.
struct TranscodingListViewModel::Run {
    // Guarded pointers: a task deleted during the run becomes null here and runTask() steps over
    // it, while the other positions stay as they were.
    QList<QPointer<TranscodingTaskModel>> tasks;
    QString prefix;
    int index = 0;
    // Finished by runTask() when the index passes the end or the batch is cancelled. Callers of
    // startTranscoding() wait on its future.
    QPromise<void> promise;
};

TranscodingListViewModel::TranscodingListViewModel(Kind kind, bool cleanAfterDeinit, QObject* parent)
    : TranscodingListViewModel(kind, cleanAfterDeinit, ConversionServices::shared(), CaptureFolder::of(), parent) {}

// The random folder name gives each list a folder of its own, so clean() does not remove another
// list's outputs. m_conversion is built from m_batchDirectory, which therefore has to be declared
// before it.
TranscodingListViewModel::TranscodingListViewModel(Kind kind, bool cleanAfterDeinit, ConversionServices services,
                                                   const QString& temporaryDirectory, QObject* parent)
    : QAbstractListModel(parent),
      m_kind(kind),
      m_cleanAfterDeinit(cleanAfterDeinit),
      m_batchDirectory(QDir(temporaryDirectory)
                           .filePath(QStringLiteral("batch-") + QUuid::createUuid().toString(QUuid::WithoutBraces))),
      m_conversion(std::make_unique<TranscodingConversion>(std::move(services), m_batchDirectory, [] {
          // Looked up when the conversion asks, so it is the maker set at that moment and not the
          // one from when the list was built.
          return SettingsViewModel::shared().settings().maker;
      })) {}

// An import's bond with its list: once the list has gone, the import says
// nothing more on the overlay.
struct TranscodingListViewModel::Import {
    // Guards listGone between the list's destructor and the progress callback on the pool.
    std::mutex mutex;
    bool listGone = false;
};

TranscodingListViewModel::~TranscodingListViewModel() {
    // An import still running leaves with its page: its overlay goes now,
    // and nothing it reports later brings it back.
    if (m_import) {
        // The progress callback holds this lock while it talks to the overlay. Either it has
        // already made its request, and the dismissal below gets a later number and wins, or it
        // comes afterwards, sees listGone and stays silent.
        std::lock_guard lock(m_import->mutex);
        m_import->listGone = true;
        ProgressHud::shared().dismiss();
    }
    if (m_cleanAfterDeinit)
        clean();
}

void TranscodingListViewModel::setCleanAfterDeinit(bool value) {
    if (value == m_cleanAfterDeinit)
        return;
    m_cleanAfterDeinit = value;
    emit cleanAfterDeinitChanged();
}

int TranscodingListViewModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : static_cast<int>(m_tasks.size());
}

QVariant TranscodingListViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_tasks.size())
        return {};
    TranscodingTaskModel* task = m_tasks.at(index.row());
    switch (role) {
    case TaskRole: return QVariant::fromValue(task);
    case StatusRole: return transcodingStatus::name(task->status());
    case ProgressRole: return task->progress();
    default: return {};
    }
}

QHash<int, QByteArray> TranscodingListViewModel::roleNames() const {
    return {{TaskRole, "task"}, {StatusRole, "status"}, {ProgressRole, "progress"}};
}

// The index counts from 0 and the text from 1: index 1 of 5 ends in "2/5".
QString TranscodingListViewModel::importProgressText(int index, int count) {
    return importingText() + QString::number(index + 1) + u'/' + QString::number(count);
}

void TranscodingListViewModel::showImportProgress(int index, const QStringList& identifiers, double progress) {
    ProgressHud::shared().showProgress(progress, importProgressText(index, static_cast<int>(identifiers.size())));
}

// Files take precedence when both arguments hold something. With neither, the import still runs
// through, adds nothing and dismisses the overlay. The returned future finishes after the rows
// have been added.
QFuture<void> TranscodingListViewModel::importItems(const std::optional<QList<QUrl>>& fileURLs,
                                                     const std::optional<QStringList>& itemIdentifiers) {
    ProgressHud::shared().showBusy(importingText());
    auto import = std::make_shared<Import>();
    m_import = import;
    const bool fromFiles = fileURLs && !fileURLs->isEmpty();
    const bool fromLibrary = !fromFiles && itemIdentifiers && !itemIdentifiers->isEmpty();
    QList<QUrl> urls;
    QStringList identifiers;
    if (fromFiles)
        urls = *fileURLs;
    if (fromLibrary)
        identifiers = *itemIdentifiers;
    const Kind kind = m_kind;
    QPointer<TranscodingListViewModel> self(this);
    // The worker gets copies and the shared Import, not the list, so the list may be destroyed
    // while it reads.
    return QtConcurrent::run([kind, urls, identifiers, import]() -> ExtractedModels {
               if (!urls.isEmpty())
                   return extract(kind, urls, std::nullopt, {});
               if (identifiers.isEmpty())
                   return {};
               return extract(kind, std::nullopt, identifiers,
                              [identifiers, import](int position, int, double fraction, bool) {
                                  std::lock_guard lock(import->mutex);
                                  if (!import->listGone)
                                      showImportProgress(position, identifiers, fraction);
                              });
           })
        // On the overlay's thread, so that the ending runs also when the
        // list has gone meanwhile.
        .then(&ProgressHud::shared(),
              [self, import](QFuture<ExtractedModels> extraction) {
                  // The list's destructor has already dismissed the overlay, which may be showing
                  // something else by now.
                  if (import->listGone || !self)
                      return;
                  // A later importItems() may have put its own Import here; clearing that one
                  // would leave the destructor unable to silence it.
                  if (self->m_import == import)
                      self->m_import.reset();
                  ExtractedModels extracted;
                  // The continuation takes the future itself and so also runs after a failed
                  // extraction. result() then rethrows here, extracted stays empty, and the
                  // overlay is dismissed below.
                  try {
                      extracted = extraction.result();
                  } catch (...) {
                      // The list keeps what it has; nothing more is said.
                  }
                  self->appendTasks(extracted.models);
                  if (const QString failure = unreadableText(extracted.unreadable); !failure.isEmpty())
                      ProgressHud::shared().showFailure(failure);
                  else
                      ProgressHud::shared().dismiss();
              });
}

void TranscodingListViewModel::appendTasks(const std::vector<std::shared_ptr<TranscodingInfoProtocol>>& models) {
    for (const auto& model : models) {
        TranscodingTaskModel* task = nullptr;
        if (auto video = std::dynamic_pointer_cast<VideoInfoModel>(model))
            task = new TranscodingTaskModel(video, this);
        else if (auto image = std::dynamic_pointer_cast<ImageInfoModel>(model))
            task = new TranscodingTaskModel(image, this);
        // A model that is neither video nor image, or is null, gets no row.
        if (!task)
            continue;
        const int row = static_cast<int>(m_tasks.size());
        // Views need the append to happen between these two calls, with the row number the task is
        // about to get.
        beginInsertRows(QModelIndex(), row, row);
        m_tasks.append(task);
        endInsertRows();
        connect(task, &TranscodingTaskModel::statusChanged, this, [this, task] {
            // The row is looked up when the signal arrives, because removals shift it: a task
            // added at row 3 reports row 2 once row 1 has gone. A task no longer listed reports
            // nothing.
            const int at = static_cast<int>(m_tasks.indexOf(task));
            if (at >= 0)
                emit dataChanged(index(at), index(at), {StatusRole});
        });
        connect(task, &TranscodingTaskModel::progressChanged, this, [this, task] {
            const int at = static_cast<int>(m_tasks.indexOf(task));
            if (at >= 0)
                emit dataChanged(index(at), index(at), {ProgressRole});
        });
        emit countChanged();
    }
}

void TranscodingListViewModel::setTotalProgress(float value) {
    if (value == m_totalProgress)
        return;
    m_totalProgress = value;
    emit totalProgressChanged();
}

void TranscodingListViewModel::setCurrentIndex(std::optional<int> index) {
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    emit currentTranscodingTaskIndexChanged();
}

void TranscodingListViewModel::setCanceled(bool value) {
    if (value == m_canceled)
        return;
    m_canceled = value;
    emit isTranscodingTasksCanceledChanged();
}

// Starts a run over the tasks listed now; those added later wait for the next run. Tasks of any
// status are taken, so finished ones are converted again. With an empty list the returned future
// is already finished.
QFuture<void> TranscodingListViewModel::startTranscoding() {
    setCurrentIndex(std::nullopt);
    setTotalProgress(0);
    setCanceled(false);
    auto run = std::make_shared<Run>();
    run->prefix = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    for (TranscodingTaskModel* task : m_tasks)
        run->tasks.append(task);
    run->promise.start();
    QFuture<void> future = run->promise.future();
    runTask(run);
    return future;
}

// Starts the task at run->index and returns while it converts; the follow-up calls finishTask(),
// which advances the index and comes back here. The callbacks share ownership of the Run, which
// keeps it alive between steps.
void TranscodingListViewModel::runTask(std::shared_ptr<Run> run) {
    const int count = static_cast<int>(run->tasks.size());
    const int index = run->index;
    if (index >= count) {
        run->promise.finish();
        return;
    }
    setCurrentIndex(index);
    setTotalProgress(static_cast<float>(index) / static_cast<float>(count));
    // Cancelling takes effect here, between tasks: the remaining ones keep their status. The
    // promise finishes as it does after a full run, so m_canceled is what tells the two apart.
    if (m_canceled) {
        run->promise.finish();
        return;
    }
    TranscodingTaskModel* task = run->tasks.at(index);
    if (!task) {
        ++run->index;
        runTask(run);
        return;
    }
    // The third task's title is the prefix followed by "_2". Skipped tasks use up their index too,
    // so titles do not repeat within a run.
    const QString title = run->prefix + u'_' + QString::number(index);
    // Clears what an earlier run may have left, so that a row does not show an old reason while it
    // converts.
    task->setFailureReason(QString());
    task->setStatus(TranscodingStatus::transcoding);

    QFuture<std::optional<QUrl>> conversion;
    if (m_kind == Kind::Video && task->videoInput() && task->videoOutput()) {
        QPointer<TranscodingListViewModel> self(this);
        QPointer<TranscodingTaskModel> taskPointer(task);
        // Each task owns an equal share of the total: with 4 tasks, index 1 at fraction 0.5 gives
        // 0.25 + 0.25 * 0.5 = 0.375. The guarded pointers cover a list or task that goes away
        // during the conversion.
        conversion = m_conversion->transcodingVideo(
            *task->videoInput(), *task->videoOutput(), title, [self, taskPointer, index, count](float fraction) {
                // The task first, so that the overall figure never runs ahead of it.
                if (taskPointer)
                    taskPointer->setProgress(fraction);
                if (self)
                    self->setTotalProgress(static_cast<float>(index) / static_cast<float>(count) +
                                           (1.0f / static_cast<float>(count)) * fraction);
            });
    } else if (m_kind == Kind::Image && task->imageInput() && task->imageOutput()) {
        // Images report no fractions: the row's progress is set to 1 on success, and the total
        // moves when the next task starts.
        conversion = m_conversion->transcodingImage(*task->imageInput(), *task->imageOutput(), false, title);
    } else {
        // A task without the input or output its list's kind needs fails here without a
        // conversion, and the run goes on.
        finishTask(run, task, std::nullopt);
        return;
    }
    QPointer<TranscodingTaskModel> taskPointer(task);
    FutureFollowUp::whenFinished(conversion, this, [this, run, taskPointer](QFuture<std::optional<QUrl>> outcome) {
        std::optional<QUrl> output;
        try {
            // Rethrows what the conversion threw. A TranscodingError leaves its description on the
            // task; anything else fails the task without a reason.
            output = outcome.result();
        } catch (const TranscodingError& error) {
            // The task fails below, and its row says why.
            if (taskPointer)
                taskPointer->setFailureReason(QString::fromStdString(error.error().description));
        } catch (...) {
            output = std::nullopt;  // the task fails below
        }
        finishTask(run, taskPointer, output);
    });
}

// Saves a converted output and records the result on the task. Each path ends in exactly one call
// of next(); a path without it would stall the run and leave its future unfinished.
void TranscodingListViewModel::finishTask(std::shared_ptr<Run> run, TranscodingTaskModel* task,
                                          std::optional<QUrl> output) {
    auto next = [this, run] {
        ++run->index;
        runTask(run);
    };
    // The task was deleted while it converted; its output is not saved.
    if (!task) {
        next();
        return;
    }
    if (!output) {
        task->setStatus(TranscodingStatus::failed);
        next();
        return;
    }
    const std::optional<PhotoAssetRecord> asset = sourceAsset(*task);
    std::optional<GeoLocation> location;
    std::optional<QDateTime> creationDate;
    if (asset) {
        location = asset->location;
        creationDate = QDateTime::fromMSecsSinceEpoch(asset->creationDateMs, Qt::UTC);
    }
    const AssetResourceType resourceType = m_kind == Kind::Video ? AssetResourceType::video : AssetResourceType::photo;
    const QString path = output->toLocalFile();
    QPointer<TranscodingTaskModel> taskPointer(task);
    // The save works on copied values on the pool, and its outcome is handled back in this
    // object's context. The next conversion starts only after that, so a run has one task in hand
    // at a time.
    FutureFollowUp::whenFinished(QtConcurrent::run([path, resourceType, location, creationDate] {
        const Result<QString> saved =
            PhotoLibraryStorage::saveToPhotoLibrary(path, std::nullopt, resourceType, true, location, creationDate);
        return saved.ok() ? SaveOutcome{true, QString()}
                          : SaveOutcome{false, QString::fromStdString(saved.error().description)};
    }), this, [this, taskPointer, path, next](SaveOutcome outcome) {
        if (taskPointer) {
            if (outcome.ok) {
                // Progress first, so whoever reacts to the success status already sees a full bar.
                taskPointer->setProgress(1.0f);
                taskPointer->setStatus(TranscodingStatus::success);
            } else {
                // The output was kept in the library's pending folder; the
                // source stays, and the task is not counted as done.
                taskPointer->setStatus(TranscodingStatus::failed);
                // Save errors are collected here as "file name: message"; the task's failure
                // reason is used for conversion errors.
                m_saveFailures.append(QFileInfo(path).fileName() + QStringLiteral(": ") + outcome.message);
            }
        }
        next();
    });
}

void TranscodingListViewModel::cancelTranscoding() {
    // The flag goes up before the conversion is stopped: however soon that conversion ends,
    // runTask() then sees it and does not start the next task.
    setCanceled(true);
    m_conversion->cancelConversion();
}

void TranscodingListViewModel::clean() {
    LumoSpatialEngine::shared().clean();
    QDir(m_batchDirectory).removeRecursively();  // a failure leaves files for the system to clear
}

// Identifiers of the library items behind the tasks, in list order. Tasks without one, such as
// files from outside the library, are left out, so the result can be shorter than the list.
QStringList TranscodingListViewModel::localIdentifiers(bool onlySucceeded) const {
    QStringList identifiers;
    for (TranscodingTaskModel* task : m_tasks) {
        if (onlySucceeded && task->status() != TranscodingStatus::success)
            continue;
        if (auto image = task->imageInput()) {
            if (image->localIdentifier())
                identifiers.append(*image->localIdentifier());
        } else if (auto video = task->videoInput()) {
            if (video->phAsset())
                identifiers.append(QString::fromStdString(video->phAsset()->localIdentifier));
        }
    }
    return identifiers;
}

// Asks the library to delete the originals of succeeded tasks only, which are those whose
// converted copy was saved. With nothing to delete it returns a finished future at once. The rows
// stay in the list.
QFuture<Status> TranscodingListViewModel::deleteOriginalFiles() {
    const QStringList identifiers = localIdentifiers(true);
    if (identifiers.isEmpty())
        return QtFuture::makeReadyFuture(Status());
    return QtConcurrent::run([identifiers] { return PhotoLibraryStorage::deleteImages(identifiers); });
}

void TranscodingListViewModel::removeTasks(QList<int> rows) {
    // Highest row first, so a removal does not shift the rows still to come; sorting also puts
    // duplicates side by side for unique(). Rows 1, 3, 1 become 3, 1.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    bool removed = false;
    for (int row : rows) {
        if (row < 0 || row >= m_tasks.size())
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        TranscodingTaskModel* task = m_tasks.takeAt(row);
        endRemoveRows();
        // The task lives on until the event loop deletes it; cut off here, it no longer signals
        // the list. Deferred deletion also allows a removal from within one of the task's own
        // signals.
        disconnect(task, nullptr, this, nullptr);
        task->deleteLater();
        removed = true;
    }
    // One signal for the whole call, however many rows went; appendTasks() emits it for each row.
    if (removed)
        emit countChanged();
}

}  // namespace lumo
