// The application as its main starts it, walked the way a user quits right
// after a recording: it opens in the camera, the record button is pressed,
// pressed again once two seconds of movie are in, and the window is closed
// at once. Exit code 3 when the camera never became ready to record.

#include "app/support/DriverSteps.h"
#include "shell/AppQmlModules.h"
#include "screen/CameraView.h"
#include "shell/LumoStereoShooterApp.h"
#include "state/CameraInfoModel.h"
#include "support/HangBound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace {

using lumo::CameraView;
using lumo::test::pressAtCentre;
using lumo::test::say;
using lumo::test::visibleItem;

}  // namespace

int main(int argc, char* argv[]) {
    return lumo::LumoStereoShooterApp::main(argc, argv, [](QQuickWindow* window) {
        auto* timer = new QTimer(window);
        auto* clock = new QElapsedTimer;
        clock->start();
        timer->setInterval(100);
        QObject::connect(timer, &QTimer::timeout, window, [window, timer, clock, stage = 0]() mutable {
            QList<CameraView*> views = window->contentItem()->findChildren<CameraView*>();
            if (views.isEmpty())
                views = window->findChildren<CameraView*>();
            CameraView* view = views.isEmpty() ? nullptr : views.front();
            QQuickItem* record = visibleItem(window, "recordButton");
            if (stage == 0) {
                if (view && record && view->session().isSessionRunning() && view->isAppeared() &&
                    !view->cameraInfo()->isUpdatingSettings() && !view->cameraInfo()->isBusy()) {
                    pressAtCentre(window, record);
                    say("record pressed");
                    stage = 1;
                } else if (clock->elapsed() > lumo::test::kHangMs) {
                    std::printf("driver: camera screen %d, record button %d, running %d, appeared %d, updating %d, busy %d\n",
                                view != nullptr, record != nullptr, view && view->session().isSessionRunning(),
                                view && view->isAppeared(), view && view->cameraInfo()->isUpdatingSettings(),
                                view && view->cameraInfo()->isBusy());
                    say("the camera never became ready to record");
                    if (!qEnvironmentVariableIsEmpty("LUMO_DRIVER_GRAB"))
                        window->grabWindow().save(qEnvironmentVariable("LUMO_DRIVER_GRAB"));
                    timer->stop();
                    QCoreApplication::exit(3);
                }
                return;
            }
            if (view && record && view->cameraInfo()->isRecording() && view->cameraInfo()->duration() >= 2000) {
                pressAtCentre(window, record);
                window->close();
                say("stop pressed and the window closed");
                timer->stop();
            } else if (clock->elapsed() > 180000) {
                say("the recording never ran");
                timer->stop();
                QCoreApplication::exit(4);
            }
        });
        timer->start();
    });
}
