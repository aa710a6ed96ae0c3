/*
 * Drives the batch page: it gathers the state of the list model, the model download and the model
 * loading into properties, and runs the import, the batch and its aftermath. Long steps return
 * futures whose follow-ups come back to this object, so control passes from appear to the import
 * and from startBatchTranscoding to finishRun. The running flag gates starting, opening and
 * deleting rows. The list model is held weakly and can vanish, which is why methods test it before
 * use. Setters that affect computed properties also emit controlsChanged or cardChanged.
 */
#include "screens/TranscodingListScreenModel.h"

#include "batch/ProgressHud.h"
#include "batch/TranscodingListViewModel.h"
#include "download/LumoODRManager.h"
#include "handler/LumoAIStereoPairHandler.h"
#include "helpers/FutureFollowUp.h"
#include "navigation/NavigationModel.h"
#include "screens/BatchOutcome.h"
#include "screens/ExportCardState.h"
#include "task/TranscodingTaskModel.h"
#include "vocabulary/Localized.h"

#include <QGuiApplication>

#include <algorithm>

namespace lumo {

TranscodingListScreenModel::TranscodingListScreenModel(QObject* parent) : QObject(parent) {
    // The card is computed on each read and stores nothing, so every source it reads has to be
    // relayed as cardChanged or QML would keep showing an old card.
    connect(&LumoODRManager::shared(), &LumoODRManager::downloadProgressChanged, this,
            &TranscodingListScreenModel::cardChanged);
    connect(&LumoODRManager::shared(), &LumoODRManager::downloadingChanged, this,
            &TranscodingListScreenModel::cardChanged);
    connect(&LumoAIStereoPairHandler::shared(), &LumoAIStereoPairHandler::isModelLoadingChanged, this,
            &TranscodingListScreenModel::cardChanged);
}

// The display may sleep again once the page is gone.
TranscodingListScreenModel::~TranscodingListScreenModel() = default;

void TranscodingListScreenModel::setTranscodingListViewModel(TranscodingListViewModel* model) {
    if (model == m_listModel)
        return;
    // Drops only the connections from the old list; those to the two shared objects made in the
    // constructor stay.
    if (m_listModel)
        disconnect(m_listModel, nullptr, this, nullptr);
    m_listModel = model;
    if (m_listModel) {
        // The row count feeds the start button and the "Modify(n)" title as well as the card's
        // count, hence both signals.
        connect(m_listModel, &TranscodingListViewModel::countChanged, this, [this] {
            emit controlsChanged();
            emit cardChanged();
        });
        connect(m_listModel, &TranscodingListViewModel::totalProgressChanged, this,
                &TranscodingListScreenModel::cardChanged);
        connect(m_listModel, &TranscodingListViewModel::currentTranscodingTaskIndexChanged, this,
                &TranscodingListScreenModel::cardChanged);
    }
    emit transcodingListViewModelChanged();
    emit controlsChanged();
    emit cardChanged();
}

QObject* TranscodingListScreenModel::listModelObject() const { return m_listModel; }

void TranscodingListScreenModel::setListModelObject(QObject* model) {
    setTranscodingListViewModel(qobject_cast<TranscodingListViewModel*>(model));
}

void TranscodingListScreenModel::setIsVideo(bool value) {
    if (value == m_isVideo)
        return;
    m_isVideo = value;
    emit isVideoChanged();
    emit cardChanged();
}

void TranscodingListScreenModel::setInputFileURLs(std::optional<QList<QUrl>> urls) {
    m_inputFileURLs = std::move(urls);
    emit inputsChanged();
}

void TranscodingListScreenModel::setInputItemIdentifiers(std::optional<QStringList> identifiers) {
    m_inputItemIdentifiers = std::move(identifiers);
    emit inputsChanged();
}

// An unset optional becomes an invalid QVariant, which QML sees as undefined. An empty list stays
// a list, so "nothing pending" and "pending but empty" remain distinct.
QVariant TranscodingListScreenModel::inputFileURLsValue() const {
    if (!m_inputFileURLs)
        return {};
    QVariantList list;
    for (const QUrl& url : *m_inputFileURLs)
        list.append(url);
    return list;
}

// Invalid URLs are left out one by one. A list holding only invalid ones therefore ends as an
// empty list, not as unset.
void TranscodingListScreenModel::setInputFileURLsValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        setInputFileURLs(std::nullopt);
        return;
    }
    QList<QUrl> urls;
    for (const QVariant& item : value.toList()) {
        const QUrl url = item.toUrl();
        if (url.isValid())
            urls.append(url);
    }
    setInputFileURLs(urls);
}

QVariant TranscodingListScreenModel::inputItemIdentifiersValue() const {
    return m_inputItemIdentifiers ? QVariant(*m_inputItemIdentifiers) : QVariant();
}

void TranscodingListScreenModel::setInputItemIdentifiersValue(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        setInputItemIdentifiers(std::nullopt);
    else
        setInputItemIdentifiers(value.toStringList());
}

QString TranscodingListScreenModel::title() const {
    return m_isVideo ? QStringLiteral("Video Transcoding List") : QStringLiteral("Image Transcoding List");
}

void TranscodingListScreenModel::setIsTranscoding(bool value) {
    if (value == m_isTranscoding)
        return;
    m_isTranscoding = value;
    emit isTranscodingChanged();
    emit controlsChanged();
    emit cardChanged();
}

void TranscodingListScreenModel::setShowBatchModifyView(bool value) {
    if (value == m_showBatchModifyView)
        return;
    m_showBatchModifyView = value;
    emit showBatchModifyViewChanged();
}

void TranscodingListScreenModel::setShowCancelBatchTranscodingAlert(bool value) {
    if (value == m_showCancelAlert)
        return;
    m_showCancelAlert = value;
    emit showCancelBatchTranscodingAlertChanged();
}

void TranscodingListScreenModel::setDeleteOriginalFile(bool value) {
    if (value == m_deleteOriginalFile)
        return;
    m_deleteOriginalFile = value;
    emit deleteOriginalFileChanged();
}

void TranscodingListScreenModel::setShowDeleteOriginalFileTip(bool value) {
    if (value == m_showDeleteOriginalFileTip)
        return;
    m_showDeleteOriginalFileTip = value;
    emit showDeleteOriginalFileTipChanged();
}

bool TranscodingListScreenModel::startEnabled() const {
    return !m_isTranscoding && m_listModel && m_listModel->rowCount() > 0;
}

QString TranscodingListScreenModel::modifyTitle() const {
    const int count = m_listModel ? m_listModel->rowCount() : 0;
    return localized("Modify") + u'(' + QString::number(count) + u')';
}

// A download takes precedence over loading, and loading over the batch, when the progress is
// chosen. With a download at 0.4 and the batch at 0.7, the card gets 0.4; while a model loads,
// progress keeps the default of Inputs.
QVariantMap TranscodingListScreenModel::card() const {
    const LumoODRManager& downloads = LumoODRManager::shared();
    ExportCardState::Inputs inputs;
    inputs.downloadingModel = downloads.isDownloading();
    inputs.loadingModel = LumoAIStereoPairHandler::shared().isModelLoading();
    inputs.videoBatch = m_isVideo;
    const std::optional<int> index = m_listModel ? m_listModel->currentTranscodingTaskIndex() : std::nullopt;
    const int count = m_listModel ? m_listModel->rowCount() : 0;
    if (inputs.downloadingModel)
        inputs.progress = static_cast<float>(downloads.downloadProgress());
    else if (!inputs.loadingModel)
        inputs.progress = m_listModel ? m_listModel->totalProgress() : 0.0f;
    inputs.index = index.value_or(0);
    inputs.count = count;
    ExportCardState state = ExportCardState::forBatch(inputs);
    // The index 0 handed over above is only a filler when no task is current. The state is rebuilt
    // without index and count so that the filler does not appear as a counter.
    if (!inputs.downloadingModel && !inputs.loadingModel && !index)
        state = ExportCardState(state.progress(), state.title(), state.showTips(), std::nullopt, std::nullopt);
    return {{QStringLiteral("title"), state.title()},
            {QStringLiteral("counter"), state.counterText()},
            {QStringLiteral("showTips"), state.showTips()},
            {QStringLiteral("progress"), static_cast<double>(state.progress())},
            {QStringLiteral("percent"), state.percentText()}};
}

bool TranscodingListScreenModel::isIdleTimerDisabled() const {
    return m_idleTimer.isIdleTimerDisabled();
}

void TranscodingListScreenModel::appear() {
    m_idleTimer.setIdleTimerDisabled(true);
    if (!m_listModel)
        return;
    // Taken at once, so that a second appearance during the import cannot
    // import the same items again.
    const auto urls = m_inputFileURLs;
    // Both are copied before the setters below empty the members; the import works on the copies.
    const auto identifiers = m_inputItemIdentifiers;
    setInputFileURLs(std::nullopt);
    setInputItemIdentifiers(std::nullopt);
    // The list belongs to someone else and may be destroyed during the import. The tip is then
    // switched off instead of a dead list being read.
    QPointer<TranscodingListViewModel> list(m_listModel);
    FutureFollowUp::whenFinished(m_listModel->importItems(urls, identifiers), this, [this, list] {
        setShowDeleteOriginalFileTip(list && !list->localIdentifiers(false).isEmpty());
    });
}

void TranscodingListScreenModel::disappear() {
    m_idleTimer.setIdleTimerDisabled(false);
}

void TranscodingListScreenModel::startBatchTranscoding() {
    if (!startEnabled())
        return;
    // Set before the run begins, so that startEnabled() already refuses a second call while the
    // future is pending.
    setIsTranscoding(true);
    FutureFollowUp::whenFinished(m_listModel->startTranscoding(), this, [this] { finishRun(); });
}

// Reached when the future of the run finishes, whether it ran to its end or was stopped. The stop
// question is closed first, since there is nothing left to stop. Each path through here ends in
// one runFinished, after the deletion if there is one.
void TranscodingListScreenModel::finishRun() {
    setIsTranscoding(false);
    setShowCancelBatchTranscodingAlert(false);
    if (!m_listModel || m_listModel->isTranscodingTasksCanceled()) {
        emit runFinished();
        return;  // stopped: no message, nothing deleted, the page stays
    }
    const QList<TranscodingTaskModel*>& tasks = m_listModel->transcodingTaskModels();
    // Only tasks with the status success count as saved. With five tasks of which three succeeded,
    // the outcome is built from 3 and 5.
    const int saved = static_cast<int>(std::count_if(tasks.begin(), tasks.end(), [](TranscodingTaskModel* task) {
        return task->status() == TranscodingStatus::success;
    }));
    const BatchOutcome outcome(saved, static_cast<int>(tasks.size()));
    if (outcome.isSuccess())
        ProgressHud::shared().showSuccess(outcome.message());
    else
        ProgressHud::shared().showFailure(outcome.message());
    // Read at the end of the run, so a change of the option while the batch is running still
    // counts.
    if (!m_deleteOriginalFile) {
        emit runFinished();
        return;
    }
    FutureFollowUp::whenFinished(m_listModel->deleteOriginalFiles(), this, [this](const Status& deleted) {
        if (!deleted.ok()) {
            // The sources are still there: say so and keep the page.
            ProgressHud::shared().showFailure(BatchOutcome::deletionFailedText());
            emit runFinished();
            return;
        }
        // The page is popped only once the deletion has succeeded, and before listeners hear that
        // the run is over.
        NavigationModel::shared().pop();
        emit runFinished();
    });
}

// Only asks the list to cancel. The page stays in the running state until the future from
// startTranscoding finishes and finishRun clears the flag.
void TranscodingListScreenModel::stopTranscoding() {
    setShowCancelBatchTranscodingAlert(false);
    if (m_listModel)
        m_listModel->cancelTranscoding();
}

void TranscodingListScreenModel::openTask(int row) {
    if (m_isTranscoding || !m_listModel || row < 0 || row >= m_listModel->rowCount())
        return;
    TranscodingTaskModel* task = m_listModel->transcodingTaskModels().at(row);
    // The video input is tried first, then the image input; a task with neither opens nothing. The
    // page gets the task's own models, so edits made there act on the row itself.
    if (auto input = task->videoInput())
        NavigationModel::shared().push(ViewPage::videoTranscoding(input, task->videoOutput(), false));
    else if (auto image = task->imageInput())
        NavigationModel::shared().push(ViewPage::imageTranscoding(image, task->imageOutput(), false));
}

void TranscodingListScreenModel::deleteTask(int row) {
    if (m_isTranscoding || !m_listModel)
        return;
    m_listModel->removeTasks({row});
}

double TranscodingListScreenModel::checkboxHeight(double labelHeight) {
    // A label of 30 gives 20, one of 15 gives 12 rather than 5, and an unmeasured one of 0 also
    // gives 12.
    return std::max(labelHeight - 10.0, 12.0);
}

}  // namespace lumo
