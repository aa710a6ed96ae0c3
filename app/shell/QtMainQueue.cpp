/*
 * Runs work on the Qt application's thread through its event loop, now or after a delay.
 */
#include "shell/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace lumo {

void QtMainQueue::async(std::function<void()> work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !work)
        return;
    // Queued even when the caller is already on that thread, so the work does not run inside this
    // call.
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

void QtMainQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    if (delay.count() <= 0) {
        async(std::move(work));
        return;
    }
    // The timer is started on the GUI thread, where it fires.
    async([delay, work = std::move(work)] {
        // The delay counts from here, so a busy event loop adds its own wait.
        QTimer::singleShot(delay, QCoreApplication::instance(), work);
    });
}

}  // namespace lumo
