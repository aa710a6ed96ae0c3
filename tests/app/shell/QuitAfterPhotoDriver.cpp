// The application as its main starts it, walked the way a user quits right
// after a photo: it opens in the camera in photo mode, the shutter is
// pressed, and SIGTERM comes LUMO_DRIVER_QUIT_AFTER_MS milliseconds later (at
// once when 0 or unset), as a logout or Ctrl+C would send it. With
// LUMO_DRIVER_CLOSE_WINDOW set the window is closed instead, and with
// LUMO_DRIVER_PHOTO_DELAY_MS the synthetic camera delivers the photo that
// much later. Until the process ends, what the window's status strip says
// while the window is still shown is written out once per text ("driver:
// the window says: ..."). Exit code 3 when the camera never became ready to
// take a photo.

#include "app/support/DriverSteps.h"
#include "camera/SyntheticStereoCameraBackend.h"
#include "screen/CameraView.h"
#include "screen/ManagedCameraSession.h"
#include "session/CameraSessionManager.h"
#include "shell/AppQmlModules.h"
#include "shell/LumoStereoShooterApp.h"
#include "state/CameraInfoModel.h"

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

// The synthetic camera behind the camera screen delivers each photo
// `delayMs` later.
void delayPhotos(CameraView& view, int delayMs) {
    auto* managed = dynamic_cast<lumo::ManagedCameraSession*>(&view.session());
    auto* synthetic =
        managed ? dynamic_cast<lumo::SyntheticStereoCameraBackend*>(&managed->manager().backend()) : nullptr;
    if (synthetic)
        synthetic->failures().photoDelayMs = delayMs;
    else
        say("the camera is not the synthetic one: its photos are not held back");
}

// Writes out what the status strip says while the window shows, each new text once.
void watchStatusStrip(QQuickWindow* window) {
    auto* watch = new QTimer(window);
    watch->setInterval(50);
    QObject::connect(watch, &QTimer::timeout, window, [window, said = QString()]() mutable {
        QQuickItem* notice = visibleItem(window, "closingNoticeText");
        const QString text = notice && window->isVisible() ? notice->property("text").toString() : QString();
        if (text.isEmpty() || text == said)
            return;
        said = text;
        std::printf("driver: the window says: %s\n", qPrintable(text));
        std::fflush(stdout);
    });
    watch->start();
}

}  // namespace

int main(int argc, char* argv[]) {
    const int quitAfterMs = qEnvironmentVariableIntValue("LUMO_DRIVER_QUIT_AFTER_MS");
    const int photoDelayMs = qEnvironmentVariableIntValue("LUMO_DRIVER_PHOTO_DELAY_MS");
    const bool closeWindow = !qEnvironmentVariableIsEmpty("LUMO_DRIVER_CLOSE_WINDOW");
    return lumo::LumoStereoShooterApp::main(argc, argv, [=](QQuickWindow* window) {
        auto* timer = new QTimer(window);
        auto* clock = new QElapsedTimer;
        clock->start();
        timer->setInterval(100);
        watchStatusStrip(window);
        QObject::connect(timer, &QTimer::timeout, window, [=] {
            QList<CameraView*> views = window->contentItem()->findChildren<CameraView*>();
            if (views.isEmpty())
                views = window->findChildren<CameraView*>();
            CameraView* view = views.isEmpty() ? nullptr : views.front();
            QQuickItem* shutter = visibleItem(window, "shutterButton");
            if (view && shutter && view->session().isSessionRunning() && view->isAppeared() &&
                !view->cameraInfo()->isUpdatingSettings() && !view->cameraInfo()->isBusy()) {
                timer->stop();
                if (photoDelayMs > 0)
                    delayPhotos(*view, photoDelayMs);
                pressAtCentre(window, shutter);
                say("shutter pressed");
                const auto quit = [window, closeWindow] {
                    if (closeWindow) {
                        say(window->close() ? "the window closed" : "the window stays");
                    } else {
                        std::raise(SIGTERM);
                    }
                };
                if (quitAfterMs <= 0)
                    quit();
                else
                    QTimer::singleShot(quitAfterMs, window, quit);
            } else if (clock->elapsed() > 90000) {
                say("the camera never became ready to take a photo");
                timer->stop();
                QCoreApplication::exit(3);
            }
        });
        timer->start();
    });
}
