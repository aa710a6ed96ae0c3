/*
 * Passes Qt's application state to one camera screen, on each applicationStateChanged signal and
 * once more whenever a different screen is set.
 */
#include "shell/ScenePhaseFeed.h"

#include <QGuiApplication>

namespace lumo {

ScenePhaseFeed::ScenePhaseFeed(QObject* parent) : QObject(parent) {
    // The cast gives null without a QGuiApplication; no signal is connected then, and only
    // setScreen() feeds the screen.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, &ScenePhaseFeed::feed);
}

void ScenePhaseFeed::setScreen(CameraView* screen) {
    if (screen == m_screen)
        return;
    m_screen = screen;
    emit screenChanged();
    feed(QGuiApplication::applicationState());
}

CameraView::ScenePhase ScenePhaseFeed::scenePhaseFor(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return CameraView::ScenePhase::active;
    case Qt::ApplicationInactive:
        return CameraView::ScenePhase::inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        break;
    }
    return CameraView::ScenePhase::background;
}

void ScenePhaseFeed::feed(Qt::ApplicationState state) {
    // The QPointer turns null once the screen is destroyed, so a late state change is dropped.
    if (m_screen)
        m_screen->setScenePhase(scenePhaseFor(state));
}

}  // namespace lumo
