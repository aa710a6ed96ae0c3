#pragma once

#include "shell/TemporaryDirectoryCleaner.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <chrono>

class QWindow;

namespace lumo {

class CaptureSaveTracker;
class MovieBuildQueue;
class SettingsViewModel;

// The application's answers to its life cycle: the interface locked to
// portrait once launching has finished, the allowed orientations read from
// the shared orientation lock at every question, and at termination the
// settings record saved and the application's own temporary directory
// emptied. Used on the GUI thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Environment {
        SettingsViewModel* settings = nullptr;  // default: SettingsViewModel::shared(), taken at termination
        QString temporaryDirectory;             // default: the application's own (temporaryPath())
        CaptureSaveTracker* saves = nullptr;    // default: CaptureSaveTracker::shared()
        // How long termination waits for captures on their way into the
        // library (a recording's movie being finished and saved), and for
        // the movies being made from kept frames (given up, a movie is made
        // from its frames, which stay, at the next start).
        int saveWaitMs = 10 * 60 * 1000;
        // How long termination lets the work on the global thread pool (library
        // saves of captures and outputs) finish before the directory is emptied.
        int jobGraceMs = 5000;
        // Files changed this recently are taken for a capture about to be
        // moved into the library, and kept.
        int recentFileMs = 3000;
    };

    explicit AppDelegate(QObject* parent = nullptr);
    AppDelegate(Environment environment, QObject* parent = nullptr);

    // Locks the interface to portrait. The launch options are not read;
    // always true.
    bool applicationDidFinishLaunching(const QVariantMap& launchOptions = {});
    // The orientation lock's mask at the moment of the call, whatever the window.
    int supportedInterfaceOrientations(const QWindow* window) const;
    // Saves the settings record, stops a running recording and waits for
    // every capture on its way into the library (the process stays, with a
    // busy cursor, while it does), gives other library saves a moment to
    // finish, then empties the temporary directory, keeping the files that
    // running jobs still hold. Runs once; later calls do nothing.
    void applicationWillTerminate();
    // What terminateOffTheWindowThread() takes is looked up now, on the GUI
    // thread (the settings record's holder, the movie queue).
    void prepareTerminationOffTheWindowThread();
    // The termination steps off the GUI thread, for a process that ends
    // while its window's thread is held (a signal while its window loads or
    // waits for its first frame): when nothing is on its way into the
    // library (nothing can be before the window's first frame), the quit
    // begins, the settings record is kept through a store of this thread's
    // own over `settingsFile` (the GUI thread's store is its thread's), and
    // the temporary directory is emptied as applicationWillTerminate()
    // empties it: true. False, with nothing done but the quit begun, when a
    // capture is on its way (applicationWillTerminate() then waits for it).
    // A recovery round is not waited for beyond `recoveryWait` (its end is
    // said on the GUI thread, which is held): past it, the temporary
    // directory stays as it is for the next start's round. Once, as
    // applicationWillTerminate(): whichever comes first runs.
    bool terminateOffTheWindowThread(const QString& settingsFile, std::chrono::milliseconds recoveryWait);
    // Termination leaves the temporary directory as it is (`leave`):
    // another running copy of the application holds the photo library, and
    // what lies there is that copy's (being written, or set aside at its own
    // exit). False once the library has opened to this one.
    void leaveTemporaryDirectory(bool leave = true) { m_leavesTemporaryDirectory = leave; }

    bool hasTerminated() const { return m_terminated.load(); }
    // What the emptying of the temporary directory did.
    const TemporaryDirectoryCleaner::Outcome& cleaning() const { return m_cleaning; }

signals:
    // How many photos termination still waits for, as that changes while it
    // waits (0 once it no longer does).
    void photosBeforeClosingChanged(int count);
    // Whether termination waits for a recording: its stop, the making of
    // its movie, or the movie's save (false once it no longer does).
    void videoBeforeClosingChanged(bool saving);
    // Whether termination waits for anything on its way into the library:
    // true from the first capture it waits for until it waits no more.
    void waitingBeforeClosingChanged(bool waiting);

private:
    // Stops what can stop and waits for every capture on its way into the library.
    void finishCaptures();
    // Says what termination waits for (`waiting`), or that it waits no more.
    void sayWhatIsSaved(bool waiting);
    // Empties the temporary directory, keeping what the quit gave up on;
    // unless it is left to another copy. Any thread.
    void emptyTemporaryDirectory(const CaptureSaveTracker& saves);

    Environment m_environment;
    MovieBuildQueue* m_builds = nullptr;  // by prepareTerminationOffTheWindowThread()
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_leavesTemporaryDirectory{false};
    int m_photosBeforeClosing = 0;
    bool m_videoBeforeClosing = false;
    bool m_waitingBeforeClosing = false;
    TemporaryDirectoryCleaner::Outcome m_cleaning;
};

}  // namespace lumo
