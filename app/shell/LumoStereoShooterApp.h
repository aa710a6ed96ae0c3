#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QQmlApplicationEngine;
class QQuickWindow;

namespace lumo {

class SettingsStore;
class AppDelegate;
class AppShell;
class CaptureRecovery;
class DeviceRotationFeed;
class NavigationModel;
class TerminationSignals;

// The application: its delegate, the shared navigation model (whose first use
// reads the settings record), and the one window, whose root is the camera
// screen or the home screen as the model's root flag says. It installs what
// the lower layers leave to the application: the main queue on the GUI
// event loop, the movies' sound through Qt Multimedia, the opening of
// outside URLs, the permission kit's way to the settings page, the house
// face, the device's orientation for the toolkit's rotation listeners, the
// device's model for the engine and the rotation hook on the root window.
class LumoStereoShooterApp : public QObject {
    Q_OBJECT
public:
    // Over NavigationModel::shared() and a delegate on the shared settings.
    explicit LumoStereoShooterApp(QObject* parent = nullptr);
    // Over the given model and shell, for a window shown without the whole process.
    LumoStereoShooterApp(NavigationModel& navigationModel, std::unique_ptr<AppShell> shell,
                         std::unique_ptr<AppDelegate> delegate, QObject* parent = nullptr);
    ~LumoStereoShooterApp() override;

    AppDelegate& appDelegate() const { return *m_delegate; }
    NavigationModel& navigationModel() const { return *m_navigationModel; }
    AppShell& shell() const { return *m_shell; }

    // Loads the window with the shell, installs the rotation hook on it and
    // has the shell open the photo library. Nullptr, with the engine's
    // messages in `error`, when it cannot be made.
    QQuickWindow* loadWindow(QQmlApplicationEngine& engine, QString* error);

    // The main queue, the photo library's media folder, the movies' sound,
    // the URL opener, the permission kit's settings page (the settings page
    // on this model's path, over the home screen), the house face and the
    // rotation feed (the orientation manager's device orientation for
    // DeviceRotationViewModifier).
    void installPlatformServices();

    // Runs the application's termination steps when the event loop ends,
    // including an end asked for by SIGTERM or SIGINT, heard by `heard`
    // (made here when not given; main makes it at its first instant). A
    // signal ends the capacity measure at once, even while the window loads.
    void terminateWithApplication(std::unique_ptr<TerminationSignals> heard = nullptr);
    // SIGTERM or SIGINT came before the event loop ran: the start goes no
    // further.
    bool endedBySignal() const;
    // The termination steps: the capacity measure ends, and the delegate
    // waits for the captures on their way, keeps the settings and empties
    // the temporary directory (left as it is when a signal ended the start
    // while another process holds the photo library: its files are that
    // process's). Once; at the quit, or at a signal during the start. When
    // the signal's listener has taken them (this thread was held), waits
    // for it to end the process, and does nothing.
    void terminate();

    // Brings back the captures an earlier run left in the temporary
    // directory and tries the pending ones again, now and at every grant of
    // the photo library.
    void recoverCaptures();

    // The process: the application object, launching, the window and the
    // event loop. `beforeLoad` sees the engine before the window loads in
    // it, `windowLoaded` the window before the loop starts. A signal ends the
    // process within moments whatever its window's thread waits for: that
    // thread has a grace to take the quit, after which the signal's listener
    // runs the termination steps and ends the process itself (when nothing
    // is on its way into the library). Once the termination steps are done,
    // the rest of the process's end has a bound (TeardownBound).
    static int main(int argc, char** argv, const std::function<void(QQuickWindow*)>& windowLoaded = {},
                    const std::function<void(QQmlApplicationEngine&)>& beforeLoad = {});

protected:
    // The window closed while photos are on their way: it stays, saying so,
    // until they are in the library, and the application then ends as a
    // quit ends it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lets the signal's listener end the process when the window's thread
    // does not take the quit in time; on the GUI thread, before the window
    // loads.
    void endAloneAtSignal();
    // The termination steps on the signal's listener (the window's thread
    // held): false when they are the window's thread's to run.
    bool terminateOffTheWindowThread();
    // A start ended by a signal, before its recovery found whose the
    // temporary directory is: another process holding the photo library
    // (a copy started before this one) owns what lies there.
    void leaveTemporaryDirectoryWhenLibraryHeld();
    // Once the termination steps are done: the rest of the end, which ends
    // with `exitCode`, is bounded.
    void boundTheEnd(int exitCode) const;

    NavigationModel* m_navigationModel;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<AppShell> m_shell;
    // What the signal's listener reads, taken on the GUI thread.
    std::string m_libraryFolder;
    QString m_settingsFile;
    std::function<void(SettingsStore&)> m_capacityEnder;
    std::atomic<bool> m_recoveryBegun{false};
    std::atomic<bool> m_firstFrameShown{false};
    std::unique_ptr<TerminationSignals> m_signals;
    std::unique_ptr<CaptureRecovery> m_recovery;
    std::unique_ptr<DeviceRotationFeed> m_rotationFeed;
};

}  // namespace lumo
