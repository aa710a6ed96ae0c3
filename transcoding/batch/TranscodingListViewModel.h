#pragma once
#include "conversion/TranscodingConversion.h"
#include "media/Error.h"
#include "info/TranscodingInfoProtocol.h"
#include "task/TranscodingTaskModel.h"
#include <QAbstractListModel>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace lumo {

// A batch of conversions of one kind (movies or photos): imports picked items
// as tasks, converts them strictly one after another, moves every output into
// the photo library with the source asset's place and date, follows per-task
// and overall progress, stops on request and can delete the sources of the
// saved tasks.
//
// Every field is written on the GUI thread (the model's thread); extraction
// and library saves run on the pool and hand their results back. The batch
// converts into a subdirectory of its own under the temporary directory, and
// clean() removes only that.
class TranscodingListViewModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool isTranscodingTasksCanceled READ isTranscodingTasksCanceled NOTIFY isTranscodingTasksCanceledChanged)
    Q_PROPERTY(float totalProgress READ totalProgress NOTIFY totalProgressChanged)
    Q_PROPERTY(int currentTranscodingTaskIndex READ currentTranscodingTaskIndexValue
                   NOTIFY currentTranscodingTaskIndexChanged)
    Q_PROPERTY(bool cleanAfterDeinit READ cleanAfterDeinit WRITE setCleanAfterDeinit NOTIFY cleanAfterDeinitChanged)
    Q_PROPERTY(int count READ rowCountValue NOTIFY countChanged)
public:
    enum Role { TaskRole = Qt::UserRole + 1, StatusRole, ProgressRole };
    using Kind = TranscodingInfoProtocol::Kind;

    // The application's: the shared conversion services and the process's
    // temporary directory.
    TranscodingListViewModel(Kind kind, bool cleanAfterDeinit, QObject* parent = nullptr);
    // With the services and the temporary directory under which the batch
    // makes its own subdirectory.
    TranscodingListViewModel(Kind kind, bool cleanAfterDeinit, ConversionServices services,
                             const QString& temporaryDirectory, QObject* parent = nullptr);
    ~TranscodingListViewModel() override;

    Kind kind() const { return m_kind; }
    const QList<TranscodingTaskModel*>& transcodingTaskModels() const { return m_tasks; }
    bool isTranscodingTasksCanceled() const { return m_canceled; }
    float totalProgress() const { return m_totalProgress; }
    std::optional<int> currentTranscodingTaskIndex() const { return m_currentIndex; }
    bool cleanAfterDeinit() const { return m_cleanAfterDeinit; }
    void setCleanAfterDeinit(bool value);
    // Where this batch's outputs are made.
    const QString& batchDirectory() const { return m_batchDirectory; }
    // The outputs whose library save failed, where they were kept, and why.
    const QStringList& saveFailures() const { return m_saveFailures; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Shows "Importing..." while it imports from the files when there are
    // any, else from the library identifiers; errors are dropped, and items
    // that cannot be read are named on the overlay as a failure. Ready once
    // the tasks are appended and the overlay is gone or shows that failure.
    // A list that goes while it imports takes the overlay with it.
    QFuture<void> importItems(const std::optional<QList<QUrl>>& fileURLs,
                              const std::optional<QStringList>& itemIdentifiers);
    // Converts the list as it is now, one task at a time, and saves each
    // output; ready after the last task or the stop.
    QFuture<void> startTranscoding();
    // Stops the batch before its next task and the running movie conversion.
    void cancelTranscoding();
    // Ends the engine's buffers and removes this batch's directory.
    void clean();
    // The library identifiers of the tasks' sources in list order; with
    // onlySucceeded, only of tasks whose output reached the library.
    QStringList localIdentifiers(bool onlySucceeded) const;
    // Deletes the library sources of the saved tasks; ready with the
    // library's answer (success when there was nothing to delete).
    QFuture<Status> deleteOriginalFiles();
    // Takes these rows out of the list (a swipe on the batch screen); the
    // tasks' files and library assets stay as they are. Rows out of range
    // are ignored.
    void removeTasks(QList<int> rows);

    // The overlay text of the library import: "Importing..." then k/n.
    static QString importProgressText(int index, int count);
    static void showImportProgress(int index, const QStringList& identifiers, double progress);

signals:
    void isTranscodingTasksCanceledChanged();
    void totalProgressChanged();
    void currentTranscodingTaskIndexChanged();
    void cleanAfterDeinitChanged();
    void countChanged();

private:
    struct Run;
    struct Import;
    void appendTasks(const std::vector<std::shared_ptr<TranscodingInfoProtocol>>& models);
    void setTotalProgress(float value);
    void setCurrentIndex(std::optional<int> index);
    void setCanceled(bool value);
    void runTask(std::shared_ptr<Run> run);
    void finishTask(std::shared_ptr<Run> run, TranscodingTaskModel* task, std::optional<QUrl> output);
    int currentTranscodingTaskIndexValue() const { return m_currentIndex.value_or(-1); }
    int rowCountValue() const { return static_cast<int>(m_tasks.size()); }

    Kind m_kind;
    bool m_cleanAfterDeinit;
    QString m_batchDirectory;
    std::unique_ptr<TranscodingConversion> m_conversion;
    QList<TranscodingTaskModel*> m_tasks;
    bool m_canceled = false;
    float m_totalProgress = 0;
    std::optional<int> m_currentIndex;
    QStringList m_saveFailures;
    std::shared_ptr<Import> m_import;  // the import running, if any
};

}  // namespace lumo
