#pragma once

#include "screen/CameraView.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Hands the application's state to a camera screen as its scene phase:
// active, inactive, or background for a hidden or suspended application.
// The state at the time the screen is set comes first.
class ScenePhaseFeed : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::CameraView* screen READ screen WRITE setScreen NOTIFY screenChanged)
public:
    explicit ScenePhaseFeed(QObject* parent = nullptr);

    CameraView* screen() const { return m_screen; }
    void setScreen(CameraView* screen);

    static CameraView::ScenePhase scenePhaseFor(Qt::ApplicationState state);

signals:
    void screenChanged();

private:
    void feed(Qt::ApplicationState state);

    QPointer<CameraView> m_screen;
};

}  // namespace lumo
