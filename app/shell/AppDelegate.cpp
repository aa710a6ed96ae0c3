#include "shell/AppDelegate.h"

#include "files/StandardPaths.h"
#include "recording/MovieBuildQueue.h"
#include "saving/CaptureSaveTracker.h"
#include "photos/PhotoLibrary.h"
#include "settings/SettingsViewModel.h"
#include "system/OrientationLock.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThreadPool>
#include <QtDebug>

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
    if (m_terminated)
        return;
    m_terminated = true;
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
    finishCaptures();
    MovieBuildQueue::shared().waitUntilIdle();
    finishCaptures();
    sayWhatIsSaved(false);

    // A capture handed to the library is moved out of the directory by a
    // save on the pool; emptying it under that save would lose the capture.
    // (No pool once the application object that held it is gone.)
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool && !pool->waitForDone(m_environment.jobGraceMs))
        qInfo() << "termination: background work still running; its open files stay";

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
