#include "shell/LumoStereoShooterApp.h"

#include "RootWindow.h"
#include "device/Device.h"
#include "dispatch/MainQueue.h"
#include "PermissionsKit/LinuxPermissionPlatform.h"
#include "facade/LumoSpatialEngine.h"
#include "files/UrlHelpers.h"
#include "saving/CaptureRecovery.h"
#include "saving/CaptureSaveTracker.h"
#include "localization/LocalizableTranslator.h"
#include "media/AllocatorPolicy.h"
#include "navigation/NavigationModel.h"
#include "orientation/DeviceOrientationManager.h"
#include "orientation/DeviceRotationFeed.h"
#include "photos/LibraryLock.h"
#include "photos/PhotoLibrary.h"
#include "quick/QtPlaybackAudio.h"
#include "recording/MovieBuildQueue.h"
#include "recording/RecordingCapacity.h"
#include "session/CaptureBackendRelease.h"
#include "session/CaptureBackends.h"
#include "shell/AppDelegate.h"
#include "shell/AppShell.h"
#include "shell/PhotoLibrarySetup.h"
#include "shell/QtMainQueue.h"
#include "shell/TeardownBound.h"
#include "shell/TerminationSignals.h"
#include "system/RotationTransitionHook.h"
#include "system/SettingsStore.h"
#include "theme/FontDefine.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace lumo {
namespace {

// How long the window's thread has to take the quit after a signal before
// the signal's listener ends the process itself.
constexpr std::chrono::milliseconds kSignalGrace{800};
// How long the listener, ending the process, lets a recovery round's work
// on the pool finish before it leaves the temporary directory to the next
// start.
constexpr std::chrono::milliseconds kRecoveryWait{500};
// How long the window's thread, come to the quit after the listener took
// it, waits for the listener to end the process.
constexpr std::chrono::milliseconds kListenerStepsWait{5000};
// The rest of the process's end, once the termination steps are done. A
// sanitizer's build ends several times slower, and looks for leaks at its
// very end, which the bound would skip.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::milliseconds kTeardownBound{15000};
#else
constexpr std::chrono::milliseconds kTeardownBound{1500};
#endif
// After a signal: the process ends this long after it at the latest, once
// the termination steps are done ...
constexpr std::chrono::milliseconds kSignalBound{1800};
// ... yet its teardown has at least this long.
constexpr std::chrono::milliseconds kLeastTeardown{200};

}  // namespace

LumoStereoShooterApp::LumoStereoShooterApp(QObject* parent)
    : LumoStereoShooterApp(NavigationModel::shared(), nullptr, nullptr, parent) {}

LumoStereoShooterApp::LumoStereoShooterApp(NavigationModel& navigationModel, std::unique_ptr<AppShell> shell,
                                           std::unique_ptr<AppDelegate> delegate, QObject* parent)
    : QObject(parent),
      m_navigationModel(&navigationModel),
      m_delegate(delegate ? std::move(delegate) : std::make_unique<AppDelegate>()),
      m_shell(shell ? std::move(shell) : std::make_unique<AppShell>(navigationModel)) {
    // The window stays while the quit waits for captures, and says which.
    connect(m_delegate.get(), &AppDelegate::photosBeforeClosingChanged, m_shell.get(), &AppShell::setPhotosBeforeClosing);
    connect(m_delegate.get(), &AppDelegate::videoBeforeClosingChanged, m_shell.get(), &AppShell::setVideoBeforeClosing);
    connect(m_delegate.get(), &AppDelegate::waitingBeforeClosingChanged, m_shell.get(), &AppShell::setWaitingToClose);
}

LumoStereoShooterApp::~LumoStereoShooterApp() {
    // The signal's listener runs no termination steps over what goes here.
    if (m_signals)
        m_signals->takeQuit(kListenerStepsWait);
    // The capture sizes' measure runs on a thread of its own, ended when the
    // quit began: its thread has left by now, or leaves after the view it
    // paints, here, not while the process's statics are going.
    RecordingCapacity::install(nullptr);
    // The window's camera screens have gone with the engine before this
    // object; their cameras are let go of on a thread of their own, which
    // must be done before the application object (and Qt Multimedia) goes.
    if (!CaptureBackendRelease::shared().waitUntilIdle(std::chrono::seconds(10)))
        qInfo() << "the cameras of a closed camera screen are still being let go of";
}

void LumoStereoShooterApp::installPlatformServices() {
    MainQueue::install(std::make_shared<QtMainQueue>());
    PhotoLibrarySetup::install(SettingsStore::shared());
    // Which capture sizes this machine records in full, measured once, from now.
    auto capacity = std::make_shared<RecordingCapacity>(SettingsStore::shared());
    capacity->measureInBackground();
    RecordingCapacity::install(std::move(capacity));
    QtPlaybackAudio::install();
    // The house face ships in the common bundle; a failure is logged and the
    // system face stands in.
    FontDefine::registerCustomFonts();
    if (!m_rotationFeed)
        m_rotationFeed = std::make_unique<DeviceRotationFeed>(DeviceOrientationManager::shared());
    setUrlOpener([](const QUrl& url) { QDesktopServices::openUrl(url); });
    if (auto* desktop = dynamic_cast<LinuxPermissionPlatform*>(&PermissionPlatform::shared())) {
        // The synthetic stereo camera records a tone of its own: the
        // microphone then needs no audio input of the machine.
        desktop->setCaptureSuppliesSound(&CaptureBackends::defaultSuppliesSound);
        // The settings page holds the camera section, where the synthetic
        // camera is switched on instead of real cameras.
        QPointer<NavigationModel> model = m_navigationModel;
        desktop->setSettingsPageHandler([model] {
            if (!model)
                return;
            model->setIsRootCamera(false);
            if (model->path().isEmpty() || model->path().constLast() != ViewPage::settings())
                model->push(ViewPage::settings());
        });
    }
}

QQuickWindow* LumoStereoShooterApp::loadWindow(QQmlApplicationEngine& engine, QString* error) {
    QQuickWindow* window = RootWindow::load(engine, m_shell.get(), error, RootWindow::Shown::no);
    if (!window)
        return nullptr;
    window->installEventFilter(this);
    RotationTransitionHook::install(window);
    // A signal heard while the window loaded: it is never shown.
    if (endedBySignal())
        return window;
    window->show();
    m_shell->checkLibrary();
    return window;
}

bool LumoStereoShooterApp::eventFilter(QObject* watched, QEvent* event) {
    // Closing the window ends the application; the end waits for what is on
    // its way into the library (photos, a recording being stopped, its movie
    // being made and saved), and the window, kept meanwhile, says so (a
    // window gone would leave the user nothing to tell it from a hang). Once
    // the quit has begun, a second close is refused too: the window goes
    // with the process, after the save.
    if (event->type() != QEvent::Close || !qobject_cast<QQuickWindow*>(watched))
        return QObject::eventFilter(watched, event);
    CaptureSaveTracker& saves = CaptureSaveTracker::shared();
    if (saves.quitBegun()) {
        event->ignore();
        return true;
    }
    if (saves.pendingCount() == 0 && !MovieBuildQueue::shared().busy())
        return QObject::eventFilter(watched, event);
    event->ignore();
    // The quit itself rather than a Quit event: QGuiApplication answers one
    // by closing its windows, and this window, refusing, would cancel it
    // (or be asked again from within this close). The widgets' windows (a
    // file dialog left open) are closed first, as QApplication's answer
    // does.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::closeAllWindows();
    QCoreApplication::exit(0);
    return true;
}

void LumoStereoShooterApp::terminateWithApplication(std::unique_ptr<TerminationSignals> heard) {
    if (m_signals)
        return;
    m_signals = heard ? std::move(heard) : std::make_unique<TerminationSignals>();
    // Taken now: the library's own record may be held by an opening that
    // waits for its media folder when the quit asks.
    m_libraryFolder = PhotoLibrary::sharedFolder();
    // The measure stops at the signal, not once the window's thread gets to
    // it: a start still loading its window would otherwise measure on, and
    // keep a figure from a run the user had asked to end.
    if (RecordingCapacity* capacity = RecordingCapacity::installed())
        m_signals->atOnce(capacity->measureStopper());
    connect(qApp, &QCoreApplication::aboutToQuit, this, &LumoStereoShooterApp::terminate);
}

void LumoStereoShooterApp::terminate() {
    // The signal's listener took the quit while this thread was held: it
    // ends the process.
    if (m_signals && !m_signals->takeQuit(kListenerStepsWait)) {
        qWarning() << "termination: the signal's listener holds the termination steps and has not ended yet";
        return;
    }
    // The quit never waits for the capture sizes' measure: it ends first
    // (what it had not measured is measured at the next start), while the
    // captures on their way are waited for.
    if (RecordingCapacity* capacity = RecordingCapacity::installed())
        capacity->endMeasure();
    if (endedBySignal() && !m_recoveryBegun)
        leaveTemporaryDirectoryWhenLibraryHeld();
    m_delegate->applicationWillTerminate();
}

void LumoStereoShooterApp::endAloneAtSignal() {
    if (!m_signals)
        return;
    m_delegate->prepareTerminationOffTheWindowThread();
    m_settingsFile = SettingsStore::shared().filePath();
    if (RecordingCapacity* capacity = RecordingCapacity::installed())
        m_capacityEnder = capacity->measureEnder();
    m_signals->endAlone(kSignalGrace, [this] { return terminateOffTheWindowThread(); });
}

bool LumoStereoShooterApp::terminateOffTheWindowThread() {
    // The measure stopped at the signal (atOnce); no capture can be on its
    // way before the first frame, and after it one on its way is the
    // window's thread's to wait for.
    // Whose the temporary directory is: a recovery round that began says it
    // on this held thread only.
    leaveTemporaryDirectoryWhenLibraryHeld();
    if (!m_delegate->terminateOffTheWindowThread(m_settingsFile, kRecoveryWait)) {
        qInfo() << "termination: captures are on their way; the quit waits for the window's thread";
        return false;
    }
    if (m_capacityEnder) {
        SettingsStore store(m_settingsFile);
        m_capacityEnder(store);
    }
    std::fputs(m_firstFrameShown
                   ? "lumo-stereo-shooter: ended by a signal while its window's thread was held\n"
                   : "lumo-stereo-shooter: ended by a signal during the start, before the window's first frame\n",
               stderr);
    return true;
}

void LumoStereoShooterApp::leaveTemporaryDirectoryWhenLibraryHeld() {
    if (m_libraryFolder.empty() || !LibraryLock::heldElsewhere(m_libraryFolder))
        return;
    qInfo().noquote() << "termination: another process holds the photo library at"
                      << QString::fromStdString(m_libraryFolder) << "; what lies in the temporary directory is its own";
    m_delegate->leaveTemporaryDirectory(true);
}

void LumoStereoShooterApp::boundTheEnd(int exitCode) const {
    const auto now = std::chrono::steady_clock::now();
    auto deadline = now + kTeardownBound;
    if (const auto heard = m_signals ? m_signals->heardAt() : std::nullopt)
        deadline = std::min(deadline, std::max(now + kLeastTeardown, *heard + kSignalBound));
    TeardownBound::arm(deadline, exitCode);
}

bool LumoStereoShooterApp::endedBySignal() const { return m_signals && m_signals->heard(); }

void LumoStereoShooterApp::recoverCaptures() {
    if (m_recovery)
        return;
    m_recoveryBegun = true;
    m_recovery = std::make_unique<CaptureRecovery>(m_shell->temporaryDirectory());
    connect(m_recovery.get(), &CaptureRecovery::strandedChanged, this,
            [this] { m_shell->setStrandedCaptures(m_recovery->stranded()); });
    connect(m_recovery.get(), &CaptureRecovery::unmadeChanged, this, [this] {
        QStringList frames;
        QStringList movies;
        for (const CaptureRecovery::UnmadeRecording& recording : m_recovery->unmade())
            (recording.movie.isEmpty() ? frames : movies) << recording.folder;
        m_shell->setUnsavedMovies(movies);
        m_shell->setUnmadeRecordings(frames);
    });
    connect(m_recovery.get(), &CaptureRecovery::lostPhotosChanged, this,
            [this] { m_shell->setLostPhotos(m_recovery->lostPhotos()); });
    // A second copy of the application, started while the first runs: the
    // temporary directory's files are the first's, written or set aside by
    // it; this one neither recovers nor removes them. Known when the round
    // ends, before the quit (which waits for the round) gets to them; once
    // the library opens to this copy (the first has ended), a round runs as
    // at a start, and what is left at the end is this copy's to empty.
    connect(m_recovery.get(), &CaptureRecovery::finished, this,
            [this] { m_delegate->leaveTemporaryDirectory(m_recovery->libraryHeldElsewhere()); });
    // Captures that waited for the media folder go in once it is back, and
    // those that waited for the library once it opens.
    connect(m_shell.get(), &AppShell::mediaFolderBack, m_recovery.get(), &CaptureRecovery::retryPending);
    connect(m_shell.get(), &AppShell::libraryOpened, m_recovery.get(), &CaptureRecovery::libraryOpened);
    m_recovery->start();
}

int LumoStereoShooterApp::main(int argc, char** argv, const std::function<void(QQuickWindow*)>& windowLoaded,
                               const std::function<void(QQmlApplicationEngine&)>& beforeLoad) {
    // Before any frame is allocated: camera frames, encoders and decoders
    // come and go for as long as the application runs.
    AllocatorPolicy::mapLargeBlocksOnTheirOwn();
    // Heard from the first instant: a signal before the window shows ends the
    // start, and ends the capacity measure at once.
    auto termination = std::make_unique<TerminationSignals>();
    // Mesa's shader cache writes its files on a thread of the lowest
    // priority. On a busy machine that thread runs so seldom that a process
    // ending waits seconds for it, its window up and the photo library still
    // locked; the window's few shaders are compiled again at each start
    // instead. A cache the user asked for by name stays theirs.
    if (!qEnvironmentVariableIsSet("MESA_SHADER_CACHE_DISABLE"))
        qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    // A widget application, for the file dialog that picks several files.
    QApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Lumo Stereo Shooter"));
    QGuiApplication::setOrganizationName(QStringLiteral("Lumo"));
    // Every text is looked up by key; without the table the screens would
    // show the keys themselves.
    if (!LocalizableTranslator::installForApplication())
        std::fprintf(stderr, "lumo-stereo-shooter: the string table could not be installed\n");
    LumoStereoShooterApp app;
    app.installPlatformServices();
    app.terminateWithApplication(std::move(termination));
    // From here a signal the window's thread is too held to take (in the
    // window's load, or its first frame) ends the process all the same.
    app.endAloneAtSignal();
    // A SIGTERM or SIGINT during the start ends it at the next step, with
    // the termination steps a quit takes (the settings kept, the temporary
    // directory emptied into the pending folder): no window shows, and the
    // recovery of earlier captures, not begun yet, is left to the next start.
    const auto endedAtStart = [&app] {
        if (!app.endedBySignal())
            return false;
        std::fprintf(stderr, "lumo-stereo-shooter: ended by a signal during the start\n");
        app.terminate();
        app.boundTheEnd(0);
        return true;
    };
    if (endedAtStart())
        return 0;
    app.appDelegate().applicationDidFinishLaunching();
    if (endedAtStart())
        return 0;

    QQmlApplicationEngine engine;
    if (beforeLoad)
        beforeLoad(engine);
    QString error;
    QQuickWindow* window = app.loadWindow(engine, &error);
    if (!window) {
        std::fprintf(stderr, "lumo-stereo-shooter: %s\n", qPrintable(error));
        return 1;
    }
    // Whether the listener, should it end the process, ended a start.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app, [&app] { app.m_firstFrameShown = true; }, Qt::DirectConnection);
    if (endedAtStart())
        return 0;
    // The window and its event loop first: what recovery reads (the photo
    // library, the folders it fills) never holds them back.
    QMetaObject::invokeMethod(&app, [&app] { app.recoverCaptures(); }, Qt::QueuedConnection);
    // The engine learns the device's model once the first frame is out, so
    // that making it does not hold the window back.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] { LumoSpatialEngine::shared().setMachineIdentifier(Device::machineIdentifier().toStdString()); },
        Qt::SingleShotConnection);
    if (windowLoaded)
        windowLoaded(window);
    const int code = application.exec();
    app.boundTheEnd(code);
    return code;
}

}  // namespace lumo
