/*
 * Wraps Qt's queued invocation on the application object, so posted work runs in that object's
 * thread, and tells whether the caller is already there.
 */
#include "system/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace lumo {

void MainThread::post(std::function<void()> work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !work)
        return;
    // Queued even when called from the GUI thread, so the caller's own code finishes first.
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

bool MainThread::isCurrent() {
    QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

}  // namespace lumo
