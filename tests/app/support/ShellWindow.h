#pragma once

#include "camera-ui/support/RecordingCameraSession.h"
#include "navigation/NavigationModel.h"
#include "shell/AppShell.h"
#include "support/HangBound.h"
#include "support/TemporaryDirectory.h"

#include "screen/CameraView.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace lumo::test {

// The application's window over a navigation model of the test's own (or
// the shared one) and a shell whose camera screens run on recording
// sessions (no cameras) or on the synthetic stereo camera, with the batch
// pages' work under a temporary folder. The process's shared settings store
// is a file in a folder of its own.
class ShellWindow {
public:
    struct Options {
        bool isRootCamera = false;
        bool sharedNavigation = false;  // NavigationModel::shared(), as the home screen's actions use
        bool syntheticCamera = false;   // camera screens on the synthetic stereo camera in real time
    };
    explicit ShellWindow(bool isRootCamera = false);
    explicit ShellWindow(const Options& options);
    ~ShellWindow();

    bool ok() const { return m_window != nullptr; }
    const QString& errors() const { return m_errors; }
    QQuickWindow* window() const { return m_window; }
    NavigationModel& navigation() { return *m_model; }
    AppShell& shell() { return *m_shell; }
    const TemporaryDirectory& folder() const { return m_folder; }

    // The camera screens made so far, oldest first (null once gone).
    const std::vector<QPointer<CameraView>>& cameraViews() const { return m_cameras; }
    // The session of a camera screen that still exists, on recording sessions.
    static RecordingCameraSession& sessionOf(CameraView& view);
    // Runs every held completion of every camera session until none is left.
    void settleCameras();
    int runningCaptures() const;

    QQuickItem* find(const QString& objectName) const;
    // The item the root loader shows now.
    QQuickItem* root() const;
    // The home root's stack view (nullptr under the camera root).
    QQuickItem* stack() const;
    // The top item of the page stack.
    QQuickItem* topPage() const;
    // Waits until `done` holds (processing events), at most `timeoutMs`.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = kHangMs);
    // Keeps a grab as an artefact.
    QImage grab(const QString& artefactName) const;


private:
    TemporaryDirectory m_folder;
    NavigationModel m_navigation;
    NavigationModel* m_model;
    std::vector<QPointer<CameraView>> m_cameras;
    std::unique_ptr<AppShell> m_shell;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    QString m_errors;
};

}  // namespace lumo::test
