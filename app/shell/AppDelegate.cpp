#include "shell/AppDelegate.h"

#include "files/StandardPaths.h"
#include "recording/MovieBuildQueue.h"
#include "saving/CaptureSaveTracker.h"
#include "photos/PhotoLibrary.h"
#include "settings/SettingsStorage.h"
#include "settings/SettingsViewModel.h"
#include "system/OrientationLock.h"
#include "system/SettingsStore.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThreadPool>
#include <QtDebug>

#include <algorithm>
#include <chrono>

namespace lumo {

AppDelegate::AppDelegate(QObject* parent) : AppDelegate(Environment{}, parent) {}

AppDelegate::AppDelegate(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {}

bool AppDelegate::applicationDidFinishLaunching(const QVariantMap&) {
    OrientationLock::setMask(OrientationLock::kPortrait);
    return true;
}

int AppDelegate::supportedInterfaceOrientations(const QWindow*) const { return OrientationLock::mask(); }

// Stops what can stop (a running recording) and waits for every capture on
// its way into the library. The event loop keeps turning meanwhile: the
// saves hand work to the GUI thread (the permission kit's answers, the
// stop's own steps), and the window says what is still waited for.
void AppDelegate::finishCaptures() {
    CaptureSaveTracker& saves = m_environment.saves ? *m_environment.saves : CaptureSaveTracker::shared();
    const MovieBuildQueue& builds = MovieBuildQueue::shared();
    saves.finishAll();
    if (saves.pendingCount() == 0 && !builds.busy())
        return;
    if (saves.pendingCount() > 0)
        qInfo().noquote() << "termination: waiting for captures to be saved:"
                          << saves.pending().join(QStringLiteral(", "));
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    sayWhatIsSaved(true);
    QElapsedTimer waited;
    waited.start();
    while (!saves.waitForAll(std::chrono::milliseconds(20))) {
        sayWhatIsSaved(true);
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A recording started while waiting is stopped too.
        saves.finishAll();
        if (waited.elapsed() > m_environment.saveWaitMs) {
            qWarning().noquote() << "termination: captures still being saved after" << m_environment.saveWaitMs / 1000
                                 << "s; their files stay:" << saves.pending().join(QStringLiteral(", "));
            break;
        }
    }
    if (gui)
        QGuiApplication::restoreOverrideCursor();
}

void AppDelegate::sayWhatIsSaved(bool waiting) {
    CaptureSaveTracker& saves = m_environment.saves ? *m_environment.saves : CaptureSaveTracker::shared();
    const int photos = waiting ? saves.pendingCount(CaptureSaveTracker::Kind::photo) : 0;
    const bool video =
        waiting && (saves.pendingCount(CaptureSaveTracker::Kind::recording) > 0 || MovieBuildQueue::shared().busy());
    if (photos != m_photosBeforeClosing) {
        m_photosBeforeClosing = photos;
        emit photosBeforeClosingChanged(photos);
    }
    if (video != m_videoBeforeClosing) {
        m_videoBeforeClosing = video;
        emit videoBeforeClosingChanged(video);
    }
    if (waiting != m_waitingBeforeClosing) {
        m_waitingBeforeClosing = waiting;
        emit waitingBeforeClosingChanged(waiting);
    }
}

void AppDelegate::applicationWillTerminate() {
    if (m_terminated.exchange(true))
        return;
    // From here on nothing starts a capture: the quit stops a recording and
    // starts none, also while it waits for the captures on their way.
    CaptureSaveTracker& saves = m_environment.saves ? *m_environment.saves : CaptureSaveTracker::shared();
    saves.beginQuit();
    // The library's folder sync ends here: what it indexed stays, the next
    // start goes on, and the process lets go of the library at once.
    PhotoLibrary::stopSharedMediaSync();
    // A copy started meanwhile says the library opens to it once this one has saved.
    PhotoLibrary::markSharedClosing();
    SettingsViewModel& settings = m_environment.settings ? *m_environment.settings : SettingsViewModel::shared();
    settings.save();

    // A running recording is stopped and every capture on its way is saved
    // first; a recording's movie still being made from its kept frames is
    // finished too (its save then joins the captures waited for): quitting
    // must not lose what was filmed.
    // Both waits share the bound: past it the process ends, and a movie not
    // made yet is made from its kept frames at the next start.
    QElapsedTimer waited;
    waited.start();
    finishCaptures();
    const auto left = std::chrono::milliseconds(std::max<qint64>(0, m_environment.saveWaitMs - waited.elapsed()));
    if (!MovieBuildQueue::shared().waitUntilIdle(left))
        qWarning() << "termination: a movie still being made after" << m_environment.saveWaitMs / 1000
                   << "s; its kept frames stay, and the next start makes it from them";
    finishCaptures();
    sayWhatIsSaved(false);

    // A capture handed to the library is moved out of the directory by a
    // save on the pool; emptying it under that save would lose the capture.
    // (No pool once the application object that held it is gone.)
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool && !pool->waitForDone(m_environment.jobGraceMs))
        qInfo() << "termination: background work still running; its open files stay";

    emptyTemporaryDirectory(saves);
}

void AppDelegate::prepareTerminationOffTheWindowThread() {
    if (!m_environment.settings)
        m_environment.settings = &SettingsViewModel::shared();
    m_builds = &MovieBuildQueue::shared();
    // Worked out here: the path's static is made on first use.
    if (m_environment.temporaryDirectory.isEmpty())
        m_environment.temporaryDirectory = temporaryPath();
}

bool AppDelegate::terminateOffTheWindowThread(const QString& settingsFile, std::chrono::milliseconds recoveryWait) {
    if (!m_environment.settings || !m_builds) {
        qWarning() << "termination: not prepared to end off the GUI thread";
        return false;
    }
    CaptureSaveTracker& saves = m_environment.saves ? *m_environment.saves : CaptureSaveTracker::shared();
    // Nothing starts a capture from here on, so that none is on its way
    // unseen once none is found.
    saves.beginQuit();
    const int recovering = saves.pendingCount(CaptureSaveTracker::Kind::recovery);
    if (saves.pendingCount() > recovering || m_builds->pendingCount() > 0)
        return false;
    if (m_terminated.exchange(true))
        return false;
    // The library's folder sync is not stopped: its lock may be held by an
    // opening that waits for the media folder, and the process ends at once.
    SettingsStore store(settingsFile);
    SettingsStorage::saveSettings(store, m_environment.settings->snapshot(),
                                  QLatin1String(SettingsStorage::kSettingsKey));
    // A recovery round works on the pool; what it has not finished is the
    // next start's, and so is what lies in the directory meanwhile.
    QThreadPool* pool = QThreadPool::globalInstance();
    if (recovering > 0 && (!pool || !pool->waitForDone(int(recoveryWait.count())))) {
        qInfo() << "termination: a recovery round still runs; the temporary directory stays for the next start's";
        return true;
    }
    emptyTemporaryDirectory(saves);
    return true;
}

void AppDelegate::emptyTemporaryDirectory(const CaptureSaveTracker& saves) {
    const QString directory =
        m_environment.temporaryDirectory.isEmpty() ? temporaryPath() : m_environment.temporaryDirectory;
    if (m_leavesTemporaryDirectory) {
        qInfo().noquote() << "termination: the temporary directory" << directory
                          << "is left as it is; another process holds the photo library";
        return;
    }
    // What the quit gave up on stays for the next start, which says so.
    QSet<TemporaryDirectoryCleaner::FileIdentity> kept = TemporaryDirectoryCleaner::filesOpenInThisProcess();
    for (const QString& path : saves.leftForNextStart()) {
        if (const auto file = TemporaryDirectoryCleaner::regularFileAt(path))
            kept.insert(*file);
    }
    m_cleaning = TemporaryDirectoryCleaner::empty(directory, kept, m_environment.recentFileMs);
    for (const QString& failure : m_cleaning.failures)
        qInfo().noquote() << "temporary directory not emptied:" << failure;
    for (const QString& pending : m_cleaning.pending)
        qWarning().noquote() << "termination: a capture left in the temporary directory waits for the next start at"
                             << pending;
}

}  // namespace lumo
