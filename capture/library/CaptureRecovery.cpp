/*
 * Rescues captures that an earlier run left in the temporary folder, adding finished ones to the
 * photo library and setting the others aside in the pending folder. start launches one full pass,
 * then a retry of pending captures each time library access changes from absent to granted. File
 * work runs on the thread pool; the running count and the finished signal are handled back on the
 * application's thread, which therefore has to process events.
 */
#include "library/CaptureRecovery.h"

#include "PermissionsKit/PermissionPlatform.h"
#include "library/CaptureSaveTracker.h"
#include "library/PhotoLibraryStorage.h"
#include "photos/PhotoLibrary.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtDebug>

namespace lumo {
namespace {

// The names TemporaryOutputNames gives captures.
const QString kCapturePattern =
    QStringLiteral(R"((\d{14}(?:-\d+)?\.(?:HEIC|HEIF|JPEG|PNG|TIFF|MOV|MP4|M4V|AVI)))");

// Moves a leftover into the pending folder under its capture name.
QString movePending(const QString& path, const QString& name) {
    const QDir folder(PhotoLibraryStorage::pendingFolder());
    QDir().mkpath(folder.path());
    const QFileInfo wanted(name);
    QString target = folder.filePath(name);
    // Existing files are not overwritten: if "12345678901234.HEIC" is taken,
    // "12345678901234-1.HEIC" is tried, then "-2", and so on.
    for (int attempt = 1; QFileInfo::exists(target); ++attempt)
        target = folder.filePath(
            QStringLiteral("%1-%2.%3").arg(wanted.completeBaseName()).arg(attempt).arg(wanted.suffix()));
    if (QFile::rename(path, target))
        return target;
    // Another filesystem: copy, then let go of the original.
    if (QFile::copy(path, target)) {
        QFile::remove(path);
        return target;
    }
    // Clears away what a failed copy may have left; the empty result tells the caller that the
    // capture was not moved.
    QFile::remove(target);
    return {};
}

}  // namespace

CaptureRecovery::CaptureRecovery(QString temporaryDirectory, QObject* parent)
    : QObject(parent), m_temporaryDirectory(std::move(temporaryDirectory)) {}

// Returns the name a finished file bears or an unfinished one was meant to get, and an empty
// string for anything else. Both "12345678901234.MOV" and ".12345678901234.MOV.Ab1.part" give
// "12345678901234.MOV".
QString CaptureRecovery::captureName(const QString& fileName) {
    static const QRegularExpression whole(QStringLiteral("^%1$").arg(kCapturePattern));
    static const QRegularExpression unfinished(QStringLiteral(R"(^\.%1\.[A-Za-z0-9]+\.part$)").arg(kCapturePattern));
    if (const auto match = whole.match(fileName); match.hasMatch())
        return match.captured(1);
    if (const auto match = unfinished.match(fileName); match.hasMatch())
        return match.captured(1);
    return {};
}

CaptureRecovery::Outcome CaptureRecovery::recoverLeftovers(const QString& temporaryDirectory,
                                                           PhotoAuthorizationStatus access, int recentMs) {
    Outcome outcome;
    // Stays null without authorised access or when opening fails; finished captures then go to the
    // pending folder too.
    std::shared_ptr<PhotoLibrary> library;
    if (access == PhotoAuthorizationStatus::authorized) {
        if (auto opened = PhotoLibraryStorage::library(); opened.ok())
            library = opened.value();
    }
    // Files changed within the last recentMs milliseconds are left alone, as they may still be in
    // use: with 60000, one modified 30 seconds ago is skipped.
    const QDateTime recentSince = QDateTime::currentDateTimeUtc().addMSecs(-recentMs);
    const QDir folder(temporaryDirectory);
    // Hidden files must be listed, because unfinished captures have names that start with a dot.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries) {
        const QString name = captureName(info.fileName());
        if (name.isEmpty() || info.isSymLink() || info.size() == 0 || info.lastModified().toUTC() > recentSince)
            continue;
        const QString path = info.absoluteFilePath();
        // An unfinished file is not whole whatever it holds: it never
        // became its capture.
        const bool unfinished = info.fileName().endsWith(QLatin1String(".part"));
        QString reason = unfinished ? QStringLiteral("the capture was cut off while it was written")
                                    : QStringLiteral("the photo library is not open to it");
        if (!unfinished && library) {
            const Status added = PhotoLibraryStorage::addFile(*library, path);
            if (added.ok()) {
                ++outcome.saved;
                qInfo().noquote() << "Recovered a capture left by an earlier run:" << name;
                continue;
            }
            reason = QString::fromStdString(added.error().description);
        }
        // Reached by unfinished files, by finished ones without an open library, and by those the
        // library refused. The capture name replaces the temporary one.
        const QString kept = movePending(path, name);
        if (kept.isEmpty()) {
            qWarning().noquote() << "A capture left by an earlier run could not be kept; it stays at" << path;
            continue;
        }
        outcome.pending << kept;
        qWarning().noquote() << "A capture left by an earlier run was kept pending at" << kept << "-" << reason;
    }
    return outcome;
}

void CaptureRecovery::start() {
    // Runs before the connection is made, so m_hadAccess already holds the current state when the
    // first change arrives.
    run(true);
    connect(&PermissionPlatform::shared(), &PermissionPlatform::statusesChanged, this, [this] {
        const bool hasAccess = PhotoLibraryStorage::addAccess() == PhotoAuthorizationStatus::authorized;
        // Only the step from no access to access starts a retry; other status changes just update
        // the flag.
        if (hasAccess && !m_hadAccess)
            run(false);
        m_hadAccess = hasAccess;
    });
}

void CaptureRecovery::run(bool recover) {
    // Read here, on the GUI thread: the permission kit's state lives there.
    const PhotoAuthorizationStatus access = PhotoLibraryStorage::addAccess();
    m_hadAccess = access == PhotoAuthorizationStatus::authorized;
    const auto job = CaptureSaveTracker::shared().begin(QStringLiteral("recovering captures"));
    ++m_running;
    QPointer<CaptureRecovery> self(this);
    // An empty directory tells the job to skip the leftovers and only retry pending captures.
    const QString directory = recover ? m_temporaryDirectory : QString();
    QThreadPool::globalInstance()->start([self, job, directory, access] {
        int saved = 0;
        if (!directory.isEmpty())
            saved += recoverLeftovers(directory, access).saved;
        saved += PhotoLibraryStorage::retryPendingCaptures(access);
        job.finish();
        // Posted to the application object, which does not depend on this one's lifetime. The
        // guarded pointer is then tested on the application's thread, and a deleted recovery gets
        // no count change and no signal.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, saved] {
                if (!self)
                    return;
                --self->m_running;
                emit self->finished(saved);
            },
            Qt::QueuedConnection);
    });
}

void CaptureRecovery::waitForDone() const {
    // The count falls in a queued call, so events must be processed here; merely sleeping on that
    // thread would never see it reach zero.
    while (m_running > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace lumo
