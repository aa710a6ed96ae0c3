// The application as its main starts it, walked the way a user quits right
// after a photo: it opens in the camera in photo mode, the shutter is
// pressed, and SIGTERM comes LUMO_DRIVER_QUIT_AFTER_MS milliseconds later (at
// once when 0 or unset), as a logout or Ctrl+C would send it. Exit code 3
// when the camera never became ready to take a photo.

#include "app/support/DriverSteps.h"
#include "screen/CameraView.h"
#include "shell/AppQmlModules.h"
#include "shell/LumoStereoShooterApp.h"
#include "state/CameraInfoModel.h"
#include "support/HangBound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

using lumo::CameraView;
using lumo::test::pressAtCentre;
using lumo::test::say;
using lumo::test::visibleItem;

}  // namespace

int main(int argc, char* argv[]) {
    const int quitAfterMs = qEnvironmentVariableIntValue("LUMO_DRIVER_QUIT_AFTER_MS");
    return lumo::LumoStereoShooterApp::main(argc, argv, [quitAfterMs](QQuickWindow* window) {
        auto* timer = new QTimer(window);
        auto* clock = new QElapsedTimer;
        clock->start();
        timer->setInterval(100);
        QObject::connect(timer, &QTimer::timeout, window, [window, timer, clock, quitAfterMs] {
            QList<CameraView*> views = window->contentItem()->findChildren<CameraView*>();
            if (views.isEmpty())
                views = window->findChildren<CameraView*>();
            CameraView* view = views.isEmpty() ? nullptr : views.front();
            QQuickItem* shutter = visibleItem(window, "shutterButton");
            if (view && shutter && view->session().isSessionRunning() && view->isAppeared() &&
                !view->cameraInfo()->isUpdatingSettings() && !view->cameraInfo()->isBusy()) {
                timer->stop();
                pressAtCentre(window, shutter);
                say("shutter pressed");
                if (quitAfterMs <= 0)
                    std::raise(SIGTERM);
                else
                    QTimer::singleShot(quitAfterMs, [] { std::raise(SIGTERM); });
            } else if (clock->elapsed() > lumo::test::kHangMs) {
                say("the camera never became ready to take a photo");
                timer->stop();
                QCoreApplication::exit(3);
            }
        });
        timer->start();
    });
}
