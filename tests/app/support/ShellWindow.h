#pragma once

#include "camera-ui/support/RecordingCameraSession.h"
#include "navigation/NavigationModel.h"
#include "shell/AppShell.h"
#include "support/TemporaryDirectory.h"

#include "screen/CameraView.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>
#include <vector>

namespace lumo::test {

// The application's window over a navigation model of the test's own and a
// shell whose camera screens run on recording sessions (no cameras), with
// the batch pages' work under a temporary folder. The shared settings store
// is a file in that folder.
class ShellWindow {
public:
    explicit ShellWindow(bool isRootCamera = false);
    ~ShellWindow();

    bool ok() const { return m_window != nullptr; }
    const QString& errors() const { return m_errors; }
    QQuickWindow* window() const { return m_window; }
    NavigationModel& navigation() { return m_navigation; }
    AppShell& shell() { return *m_shell; }
    const TemporaryDirectory& folder() const { return m_folder; }

    // The camera screens made so far, oldest first (null once gone).
    const std::vector<QPointer<CameraView>>& cameraViews() const { return m_cameras; }
    // The session of a camera screen that still exists.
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
    // Keeps a grab as an artefact.
    QImage grab(const QString& artefactName) const;


private:
    TemporaryDirectory m_folder;
    NavigationModel m_navigation;
    std::vector<QPointer<CameraView>> m_cameras;
    std::unique_ptr<AppShell> m_shell;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    QString m_errors;
};

}  // namespace lumo::test
