/*
 * Loads the application's root window over an AppShell and gives tests handles on what it shows.
 * The shell gets a factory that makes camera views on a recording session or on the synthetic
 * camera, and each view made is remembered through a weak pointer. settleCameras() and
 * runningCaptures() walk that list, while the item getters search the window by object name. A
 * process-wide test environment points the shared settings store at a temporary file before the
 * first test.
 */
#include "shell/AppQmlModules.h"
#include "app/support/ShellWindow.h"

#include "RootWindow.h"
#include "camera/SyntheticStereoCameraBackend.h"
#include "screen/ManagedCameraSession.h"
#include "session/CameraSessionManager.h"
#include "settings/SettingsViewModel.h"
#include "system/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace lumo::test {

namespace {

// The shared settings store of the test process, in a folder of its own.
class SharedStoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_folder = std::make_unique<TemporaryDirectory>();
        SettingsStore::setSharedFilePath(QString::fromStdString(m_folder->file("settings.ini")));
    }
    void TearDown() override { m_folder.reset(); }

private:
    std::unique_ptr<TemporaryDirectory> m_folder;
};

// Registered during static initialisation, before the tests run. googletest owns the environment,
// calls SetUp() before the first test and TearDown() after the last, so one settings file serves
// the whole process.
[[maybe_unused]] ::testing::Environment* const g_sharedStore =
    ::testing::AddGlobalTestEnvironment(new SharedStoreEnvironment);

}  // namespace

RecordingCameraSession& ShellWindow::sessionOf(CameraView& view) {
    // The cast is unchecked, so the view must run on a recording session; one on the synthetic
    // camera holds a ManagedCameraSession instead.
    return static_cast<RecordingCameraSession&>(view.session());
}

ShellWindow::ShellWindow(bool isRootCamera) : ShellWindow(Options{isRootCamera, false, false}) {}

ShellWindow::ShellWindow(const Options& options)
    : m_navigation(options.isRootCamera),
      m_model(options.sharedNavigation ? &NavigationModel::shared() : &m_navigation) {
    // The factory captures this object and may run as long as the shell keeps it. m_folder and
    // m_cameras are declared before m_shell, so they are destroyed after it.
    auto factory = [this, synthetic = options.syntheticCamera]() -> std::unique_ptr<CameraView> {
        CameraView::Environment environment;
        environment.settings = &SettingsViewModel::shared();
        environment.temporaryFolder = QString::fromStdString(m_folder.file("captures"));
        environment.clearDelayMs = 0;
        if (synthetic) {
            auto model = std::make_unique<CameraInfoModel>(SettingsModel::defaultSettings());
            model->setPreviewResolution(CameraResolution::res_1080);
            model->setFps(CameraFPS::fps_30);
            model->setOrientation(DeviceOrientation::portrait);
            auto backend =
                std::make_shared<SyntheticStereoCameraBackend>(SyntheticStereoCameraBackend::Pacing::realTime);
            auto manager = std::make_unique<CameraSessionManager>(backend, std::move(model));
            manager->setAuthorization([] { return true; });
            // The same orientation as the model was given above, whatever way the machine's screen
            // is turned.
            environment.deviceOrientation = [] { return DeviceOrientation::portrait; };
            auto view = std::make_unique<CameraView>(std::make_unique<ManagedCameraSession>(std::move(manager)),
                                                     false, environment);
            // The caller owns the view. The QPointer turns null when the view is destroyed, so an
            // entry keeps its place in the list and later indexes do not shift.
            m_cameras.emplace_back(view.get());
            return view;
        }
        auto view = std::make_unique<CameraView>(std::make_unique<RecordingCameraSession>(), false, environment);
        m_cameras.emplace_back(view.get());
        return view;
    };
    m_shell = std::make_unique<AppShell>(*m_model, factory, QString::fromStdString(m_folder.file("tmp")));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = RootWindow::load(*m_engine, m_shell.get(), &m_errors);
    // A window that loads but is not exposed within kHangMs counts as a failure: ok() turns false
    // and errors() says why.
    if (m_window && !QTest::qWaitForWindowExposed(m_window, kHangMs)) {
        m_errors = QStringLiteral("the window was never exposed");
        m_window = nullptr;
    }
}

ShellWindow::~ShellWindow() {
    // The engine goes while the shell its window was loaded with still exists. Deletions it leaves
    // posted are run by hand below, because they would otherwise wait for an event loop while the
    // members are destroyed.
    m_engine.reset();
    // Entries and screens left by the engine go before the sessions' owners.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each pass runs at most one held completion per recording session and then handles events, which
// may queue further work. The loop ends after a pass in which no session had anything to run. With
// two and one completions held and nothing added, the passes run two, one and none.
void ShellWindow::settleCameras() {
    bool ran = true;
    while (ran) {
        ran = false;
        for (const QPointer<CameraView>& view : m_cameras) {
            // Null both for a view that is gone and for one on another kind of session, so
            // synthetic cameras are skipped.
            auto* session = view ? dynamic_cast<RecordingCameraSession*>(&view->session()) : nullptr;
            if (session && session->completeNext())
                ran = true;
        }
        QCoreApplication::processEvents();
    }
}

int ShellWindow::runningCaptures() const {
    int running = 0;
    for (const QPointer<CameraView>& view : m_cameras)
        running += view && view->session().isSessionRunning() ? 1 : 0;
    return running;
}

QQuickItem* ShellWindow::find(const QString& objectName) const {
    if (!m_window)
        return nullptr;
    return m_window->findChild<QQuickItem*>(objectName);
}

QQuickItem* ShellWindow::root() const {
    QQuickItem* loader = find(QStringLiteral("rootLoader"));
    // A loader with no item gives a null object, which the cast passes on as nullptr.
    return loader ? qobject_cast<QQuickItem*>(loader->property("item").value<QObject*>()) : nullptr;
}

QQuickItem* ShellWindow::stack() const { return find(QStringLiteral("pageStack")); }

QQuickItem* ShellWindow::topPage() const {
    QQuickItem* view = stack();
    return view ? view->property("currentItem").value<QQuickItem*>() : nullptr;
}

bool ShellWindow::waitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

// Needs a loaded window, so check ok() first. The image is converted to ARGB32 to give tests one
// pixel format on every platform.
QImage ShellWindow::grab(const QString& artefactName) const {
    // What changed is laid out and its posted events are handled before the frame.
    QQuickTest::qWaitForPolish(m_window, kHangMs);
    QCoreApplication::processEvents();
    QImage image = m_window->grabWindow().convertToFormat(QImage::Format_ARGB32);
    QDir().mkpath(QStringLiteral(LUMO_UI_ARTEFACT_DIR));
    image.save(QStringLiteral(LUMO_UI_ARTEFACT_DIR "/%1.png").arg(artefactName));
    return image;
}

}  // namespace lumo::test
