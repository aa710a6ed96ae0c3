#pragma once
#include "batch/TranscodingListViewModel.h"
#include "system/IdleTimer.h"
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace lumo {


// Every decision of the batch page: the title, which controls are usable or
// shown, the toolbar's "Modify(n)", the export card while a run is under
// way, the run itself with its end message, the stop confirmation, opening
// and removing rows, and keeping the display awake while the page is shown
// (a run goes on while the window is minimised: a desktop does not suspend
// the application). The
// list model belongs to whoever shows the page; this model only uses it.
// GUI thread only.
class TranscodingListScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* transcodingListViewModel READ listModelObject WRITE setListModelObject
                   NOTIFY transcodingListViewModelChanged)
    Q_PROPERTY(bool isVideo READ isVideo WRITE setIsVideo NOTIFY isVideoChanged)
    // Picked files or library identifiers still to import; undefined once
    // imported.
    Q_PROPERTY(QVariant inputFileURLs READ inputFileURLsValue WRITE setInputFileURLsValue NOTIFY inputsChanged)
    Q_PROPERTY(QVariant inputItemIdentifiers READ inputItemIdentifiersValue WRITE setInputItemIdentifiersValue
                   NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title NOTIFY isVideoChanged)
    Q_PROPERTY(bool isTranscoding READ isTranscoding NOTIFY isTranscodingChanged)
    Q_PROPERTY(bool showBatchModifyView READ showBatchModifyView WRITE setShowBatchModifyView
                   NOTIFY showBatchModifyViewChanged)
    Q_PROPERTY(bool showCancelBatchTranscodingAlert READ showCancelBatchTranscodingAlert
                   WRITE setShowCancelBatchTranscodingAlert NOTIFY showCancelBatchTranscodingAlertChanged)
    Q_PROPERTY(bool deleteOriginalFile READ deleteOriginalFile WRITE setDeleteOriginalFile
                   NOTIFY deleteOriginalFileChanged)
    Q_PROPERTY(bool showDeleteOriginalFileTip READ showDeleteOriginalFileTip NOTIFY showDeleteOriginalFileTipChanged)
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY controlsChanged)
    Q_PROPERTY(QString modifyTitle READ modifyTitle NOTIFY controlsChanged)
    // The export card: keys title, counter (empty without one), showTips,
    // progress and percent.
    Q_PROPERTY(QVariantMap card READ card NOTIFY cardChanged)
public:
    explicit TranscodingListScreenModel(QObject* parent = nullptr);
    ~TranscodingListScreenModel() override;

    TranscodingListViewModel* transcodingListViewModel() const { return m_listModel; }
    void setTranscodingListViewModel(TranscodingListViewModel* model);
    bool isVideo() const { return m_isVideo; }
    void setIsVideo(bool value);
    const std::optional<QList<QUrl>>& inputFileURLs() const { return m_inputFileURLs; }
    void setInputFileURLs(std::optional<QList<QUrl>> urls);
    const std::optional<QStringList>& inputItemIdentifiers() const { return m_inputItemIdentifiers; }
    void setInputItemIdentifiers(std::optional<QStringList> identifiers);

    QString title() const;
    bool isTranscoding() const { return m_isTranscoding; }
    bool showBatchModifyView() const { return m_showBatchModifyView; }
    void setShowBatchModifyView(bool value);
    bool showCancelBatchTranscodingAlert() const { return m_showCancelAlert; }
    void setShowCancelBatchTranscodingAlert(bool value);
    bool deleteOriginalFile() const { return m_deleteOriginalFile; }
    void setDeleteOriginalFile(bool value);
    bool showDeleteOriginalFileTip() const { return m_showDeleteOriginalFileTip; }
    bool startEnabled() const;
    QString modifyTitle() const;
    QVariantMap card() const;
    // Whether the display is kept awake (between appear and disappear).
    bool isIdleTimerDisabled() const;

    // The page came on screen: the display stays awake, the pending items
    // are imported (once), and the delete-originals option is offered when
    // any task came from the library.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // "Batch Transcoding": runs the list; at its end (unless stopped) one
    // message says how it went and, with the option on, the saved tasks'
    // originals are deleted and the page closes, or a failed deletion is
    // reported and the page stays.
    Q_INVOKABLE void startBatchTranscoding();
    // The card's Cancel: asks before stopping.
    Q_INVOKABLE void requestStop() { setShowCancelBatchTranscodingAlert(true); }
    // "Stop Transcoding".
    Q_INVOKABLE void stopTranscoding();
    // A row: the task's single page on its own models, not single. Nothing
    // while a run is under way.
    Q_INVOKABLE void openTask(int row);
    // A swipe: the row leaves the list; nothing while a run is under way.
    Q_INVOKABLE void deleteTask(int row);
    // The check box beside a label of that height: 10 points less, at
    // least 12 (also before the label is measured).
    static double checkboxHeight(double labelHeight);

signals:
    void transcodingListViewModelChanged();
    void isVideoChanged();
    void inputsChanged();
    void isTranscodingChanged();
    void showBatchModifyViewChanged();
    void showCancelBatchTranscodingAlertChanged();
    void deleteOriginalFileChanged();
    void showDeleteOriginalFileTipChanged();
    void controlsChanged();
    void cardChanged();
    // The run ended and its message (or the deletion's failure) is shown.
    void runFinished();

private:
    QObject* listModelObject() const;
    void setListModelObject(QObject* model);
    QVariant inputFileURLsValue() const;
    void setInputFileURLsValue(const QVariant& value);
    QVariant inputItemIdentifiersValue() const;
    void setInputItemIdentifiersValue(const QVariant& value);
    void setIsTranscoding(bool value);
    void setShowDeleteOriginalFileTip(bool value);
    void finishRun();

    QPointer<TranscodingListViewModel> m_listModel;
    bool m_isVideo = false;
    std::optional<QList<QUrl>> m_inputFileURLs;
    std::optional<QStringList> m_inputItemIdentifiers;
    bool m_isTranscoding = false;
    bool m_showBatchModifyView = false;
    bool m_showCancelAlert = false;
    bool m_deleteOriginalFile = false;
    bool m_showDeleteOriginalFileTip = false;
    IdleTimer m_idleTimer;
};

}  // namespace lumo
