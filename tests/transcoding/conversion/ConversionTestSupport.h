#pragma once
// Waiting for a conversion's future on the GUI thread, and its outcome as a
// value or an error.
#include "conversion/TranscodingError.h"
#include "media/Error.h"
#include "transcoding/support/Patience.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFuture>
#include <QUrl>
#include <optional>
#include <variant>

namespace lumo::test {

using ConversionOutcome = std::variant<std::optional<QUrl>, Error>;

inline ConversionOutcome waitForConversion(QFuture<std::optional<QUrl>> future, int timeoutMs = kHangMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!future.isFinished())
        return Error{ErrorKind::Internal, "test", 0, "timed out"};
    try {
        return future.result();
    } catch (const TranscodingError& error) {
        return error.error();
    }
}

inline QStringList filesIn(const std::string& directory) {
    return QDir(QString::fromStdString(directory)).entryList(QDir::Files);
}

}  // namespace lumo::test
