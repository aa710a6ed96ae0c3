#pragma once
#include "image/ImageInfoModel.h"
#include "info/TranscodingInfoProtocol.h"
#include "settings/SettingsModel.h"
#include "task/TranscodingStatus.h"
#include "video/VideoInfoModel.h"
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>
#include <memory>

namespace lumo {

// One conversion job: a picked photo or video (the input), a second model of
// the same kind that says what to produce (the output, shared with the
// screens that edit it), the job's progress and its status. Built on the GUI
// thread; the output's defaults come from the input's layout and the
// settings record. Two tasks are the same only when they are one object.
class TranscodingTaskModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString taskID READ taskIDText CONSTANT)
    Q_PROPERTY(bool isVideo READ isVideo CONSTANT)
    Q_PROPERTY(lumo::TranscodingInfoProtocol* inputModel READ inputModelObject CONSTANT)
    Q_PROPERTY(lumo::TranscodingInfoProtocol* outputModel READ outputModelObject CONSTANT)
    Q_PROPERTY(float progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)
    // Why the last conversion failed, in the error's words; empty otherwise.
    Q_PROPERTY(QString failureReason READ failureReason NOTIFY failureReasonChanged)
public:
    // From the shared settings record.
    explicit TranscodingTaskModel(std::shared_ptr<VideoInfoModel> inputModel, QObject* parent = nullptr);
    explicit TranscodingTaskModel(std::shared_ptr<ImageInfoModel> inputModel, QObject* parent = nullptr);
    TranscodingTaskModel(std::shared_ptr<VideoInfoModel> inputModel, const SettingsModel& settings,
                         QObject* parent = nullptr);
    TranscodingTaskModel(std::shared_ptr<ImageInfoModel> inputModel, const SettingsModel& settings,
                         QObject* parent = nullptr);

    const QUuid& taskID() const { return m_taskID; }
    void setTaskID(const QUuid& id) { m_taskID = id; }
    bool isVideo() const { return m_isVideo; }
    TranscodingInfoProtocol::Kind kind() const { return m_inputModel->kind(); }
    const std::shared_ptr<TranscodingInfoProtocol>& inputModel() const { return m_inputModel; }
    const std::shared_ptr<TranscodingInfoProtocol>& outputModel() const { return m_outputModel; }
    // The models as their kind; null for the other kind.
    std::shared_ptr<VideoInfoModel> videoInput() const;
    std::shared_ptr<VideoInfoModel> videoOutput() const;
    std::shared_ptr<ImageInfoModel> imageInput() const;
    std::shared_ptr<ImageInfoModel> imageOutput() const;

    float progress() const { return m_progress; }
    void setProgress(float progress);
    TranscodingStatus status() const { return m_status; }
    void setStatus(TranscodingStatus status);
    const QString& failureReason() const { return m_failureReason; }
    void setFailureReason(const QString& reason);

    // From any thread: the write happens on the task's (the GUI) thread; the
    // future is ready once it has.
    QFuture<void> updateStatus(TranscodingStatus status);
    QFuture<void> updateProgress(float progress);

signals:
    void progressChanged();
    void statusChanged();
    void failureReasonChanged();

private:
    QString taskIDText() const { return m_taskID.toString(QUuid::WithoutBraces); }
    TranscodingInfoProtocol* inputModelObject() const { return m_inputModel.get(); }
    TranscodingInfoProtocol* outputModelObject() const { return m_outputModel.get(); }
    QString statusText() const { return transcodingStatus::name(m_status); }
    QFuture<void> onOwnThread(std::function<void()> write);

    QUuid m_taskID = QUuid::createUuid();
    bool m_isVideo = false;
    std::shared_ptr<TranscodingInfoProtocol> m_inputModel;
    std::shared_ptr<TranscodingInfoProtocol> m_outputModel;
    float m_progress = 0;
    TranscodingStatus m_status = TranscodingStatus::none;
    QString m_failureReason;
};

}  // namespace lumo
