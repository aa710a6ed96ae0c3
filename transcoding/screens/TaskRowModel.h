#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class TranscodingTaskModel;

// The texts of one row of the batch list, kept current: the input's name and
// summary, the output's summary (redone whenever the output model changes,
// from its single page or the batch-modify sheet) and, for movies, the
// running-time badge.
class TaskRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* task READ task WRITE setTask NOTIFY taskChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString inputSummary READ inputSummary NOTIFY textsChanged)
    Q_PROPERTY(QString outputSummary READ outputSummary NOTIFY textsChanged)
    // Empty for photos: no badge.
    Q_PROPERTY(QString durationText READ durationText NOTIFY textsChanged)
public:
    explicit TaskRowModel(QObject* parent = nullptr) : QObject(parent) {}

    QObject* task() const;
    void setTask(QObject* task);
    const QString& title() const { return m_title; }
    const QString& inputSummary() const { return m_inputSummary; }
    const QString& outputSummary() const { return m_outputSummary; }
    const QString& durationText() const { return m_durationText; }

signals:
    void taskChanged();
    void textsChanged();

private slots:
    void refresh();

private:
    void followNotifications(QObject* model);

    QPointer<TranscodingTaskModel> m_task;
    QString m_title;
    QString m_inputSummary;
    QString m_outputSummary;
    QString m_durationText;
};

}  // namespace lumo
