/*
 * Searches the window's object tree afresh on each call, then picks a controller that is idle or
 * unwraps its session down to the synthetic backend.
 */
#include "app/journey/JourneyCamera.h"

#include "app/journey/JourneyWindow.h"
#include "camera/SyntheticStereoCameraBackend.h"
#include "screen/CameraView.h"
#include "screen/ManagedCameraSession.h"
#include "session/CameraSessionManager.h"
#include "state/CameraInfoModel.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

namespace lumo::test {

QList<CameraView*> JourneyCamera::views() {
    QQuickWindow* window = JourneyWindow::window();
    QList<CameraView*> views = window->contentItem()->findChildren<CameraView*>();
    // Objects parented to the window itself are not found under its content item, so an empty
    // result is retried from the window.
    if (views.isEmpty())
        views = window->findChildren<CameraView*>();
    return views;
}

CameraView* JourneyCamera::ready() {
    for (CameraView* view : views()) {
        // One pass without waiting: null means no view meets all of these at this moment.
        if (view->isAppeared() && !view->isRebuilding() && view->session().isSessionRunning() &&
            !view->cameraInfo()->isUpdatingSettings() && !view->cameraInfo()->isBusy())
            return view;
    }
    return nullptr;
}

SyntheticStereoCameraBackend* JourneyCamera::synthetic(CameraView& view) {
    // Either cast fails on another kind of session or backend, which ends in null.
    auto* managed = dynamic_cast<ManagedCameraSession*>(&view.session());
    auto* synthetic = managed ? dynamic_cast<SyntheticStereoCameraBackend*>(&managed->manager().backend()) : nullptr;
    if (!synthetic)
        ADD_FAILURE() << "the camera is not the synthetic one";
    return synthetic;
}

}  // namespace lumo::test
