#pragma once

#include "support/HangBound.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace lumo::test {

// Runs the event loop until `milliseconds` have passed, then once more, so
// that every timer due by then has fired however late the process got the
// processor. For a test that lets the code's own time pass (a delay it takes
// from its caller or from the platform) before it looks.
inline void runEventsFor(int milliseconds) {
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace lumo::test
