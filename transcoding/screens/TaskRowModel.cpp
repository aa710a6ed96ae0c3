/*
 * Keeps a task row's texts in step with its task: setTask() moves the signal connections to the
 * new task's models, and every model signal leads to refresh(), which rebuilds all the texts.
 */
#include "screens/TaskRowModel.h"

#include "screens/TaskRowDuration.h"
#include "task/TranscodingTaskModel.h"

#include <QMetaMethod>

namespace lumo {

QObject* TaskRowModel::task() const {
    return m_task.data();
}

void TaskRowModel::setTask(QObject* task) {
    auto* taskModel = qobject_cast<TranscodingTaskModel*>(task);
    if (taskModel == m_task)
        return;
    // The old models must let go of this row, or their changes would still trigger refreshes for a
    // task no longer shown.
    for (QObject* old : {static_cast<QObject*>(m_task.data()),
                         m_task ? static_cast<QObject*>(m_task->inputModel().get()) : nullptr,
                         m_task ? static_cast<QObject*>(m_task->outputModel().get()) : nullptr})
        if (old)
            disconnect(old, nullptr, this, nullptr);
    m_task = taskModel;
    if (m_task) {
        followNotifications(m_task->inputModel().get());
        followNotifications(m_task->outputModel().get());
        // The guarded pointer is already null when destroyed is emitted, so refresh() blanks the
        // row.
        connect(m_task, &QObject::destroyed, this, &TaskRowModel::refresh);
    }
    refresh();
    emit taskChanged();
}

// Every change signal of the model redoes the texts.
void TaskRowModel::followNotifications(QObject* model) {
    const QMetaObject* meta = model->metaObject();
    // Looked up by name at run time, so renaming refresh() or no longer declaring it a slot breaks
    // the connections without a compile error.
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("refresh()"));
    // Starts past QObject's own methods, leaving out destroyed and objectNameChanged.
    for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            connect(model, method, this, slot);
    }
}

void TaskRowModel::refresh() {
    if (!m_task) {
        m_title.clear();
        m_inputSummary.clear();
        m_outputSummary.clear();
        m_durationText.clear();
    } else {
        m_title = m_task->inputModel()->fileDisplayName();
        m_inputSummary = m_task->inputModel()->inputSummary();
        m_outputSummary = m_task->outputModel()->outputSummary();
        const auto video = m_task->videoInput();
        m_durationText = video ? TaskRowDuration::fromSeconds(video->durationInSeconds()) : QString();
    }
    emit textsChanged();
}

}  // namespace lumo
