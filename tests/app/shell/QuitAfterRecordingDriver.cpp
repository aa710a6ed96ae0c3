// The application as its main starts it, walked the way a user quits right
// after a recording: it opens in the camera, the record button is pressed,
// pressed again once two seconds of movie are in, and the window is closed
// at once. While the quit waits, what the window's status strip says is
// written out once per text ("driver: the window says: ..."), and a window
// not shown then is said; so is one that goes while the movie is still on
// its way ("driver: the window went while the movie was being saved"). Once
// it says what it saves, a mode the camera is not in and the record button
// are pressed at their places in the window ("driver: pressed the mode
// switcher and the record button during the quit"); a press taken is said
// ("driver: the mode changed during the quit", "driver: a recording started
// during the quit"). With LUMO_DRIVER_PRESS_DURING_QUIT set, the window is not closed:
// right after the stop the camera is set up again (as the 2D/3D switch sets
// it up) and held in its set-up, record is pressed ("driver: the press
// waits" when the press is held for the camera), SIGTERM comes, and while
// the quit waits for the movie being made, the camera's set-up is let go of
// a second into the quit, and the record button is pressed every 300 ms
// from then on ("driver: record pressed during the quit"). Exit code 3 when
// the camera never became ready to record.

#include "app/support/DriverSteps.h"
#include "camera/SyntheticStereoCameraBackend.h"
#include "saving/CaptureSaveTracker.h"
#include "screen/CameraView.h"
#include "screen/ManagedCameraSession.h"
#include "session/CameraSessionManager.h"
#include "shell/AppQmlModules.h"
#include "shell/LumoStereoShooterApp.h"
#include "state/CameraInfoModel.h"
#include "state/CameraMode.h"
#include "support/HangBound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <future>
#include <memory>

namespace {

using lumo::CameraView;
using lumo::test::pressAtCentre;
using lumo::test::say;
using lumo::test::visibleItem;

lumo::SyntheticStereoCameraBackend* syntheticCamera(CameraView& view) {
    auto* managed = dynamic_cast<lumo::ManagedCameraSession*>(&view.session());
    return managed ? dynamic_cast<lumo::SyntheticStereoCameraBackend*>(&managed->manager().backend()) : nullptr;
}

// After the stop: the camera set up again and held there, record pressed,
// SIGTERM, and record pressed again and again while the quit waits.
void pressRecordIntoTheQuit(QQuickWindow* window, CameraView& view, QQuickItem* record) {
    lumo::SyntheticStereoCameraBackend* camera = syntheticCamera(view);
    if (!camera) {
        say("the camera is not the synthetic one");
        QCoreApplication::exit(3);
        return;
    }
    auto hold = std::make_shared<std::promise<void>>();
    camera->failures().startHeldUntil = hold->get_future().share();
    view.updateCameraSettings();
    pressAtCentre(window, record);
    if (view.isPressWaiting())
        say("the press waits");
    // The camera's release and every press wait for the quit to have begun:
    // a press before it would take back the held one, and a camera ready
    // before it would start the held recording before the quit.
    auto* presses = new QTimer(window);
    presses->setInterval(300);
    auto* sinceQuit = new QElapsedTimer;
    QObject::connect(presses, &QTimer::timeout, window,
                     [window, presses, hold, sinceQuit, count = 0, released = false]() mutable {
                         if (!lumo::CaptureSaveTracker::shared().quitBegun())
                             return;
                         if (!sinceQuit->isValid())
                             sinceQuit->start();
                         // The camera ready a second into the quit, with the
                         // press still held; the presses once it is ready.
                         if (!released) {
                             if (sinceQuit->elapsed() >= 1000) {
                                 hold->set_value();
                                 released = true;
                             }
                             return;
                         }
                         QQuickItem* button = visibleItem(window, "recordButton");
                         if (!button || count >= 20) {
                             presses->stop();
                             return;
                         }
                         ++count;
                         pressAtCentre(window, button);
                         say("record pressed during the quit");
                     });
    presses->start();
    say("SIGTERM");
    std::raise(SIGTERM);
}

// The items named `objectName` a user sees, through the visual tree.
void visibleItems(QQuickItem* parent, const char* objectName, QList<QQuickItem*>& found) {
    for (QQuickItem* item : parent->childItems()) {
        if (!item->isVisible())
            continue;
        if (item->objectName() == QLatin1String(objectName) && item->isEnabled() && item->width() > 0)
            found << item;
        visibleItems(item, objectName, found);
    }
}

// Follows the window through the quit: what its status strip says, whether
// it is shown meanwhile, and (`pressMeanwhile`) what presses on its screens
// do while it says what it saves.
void watchTheQuit(QQuickWindow* window, QPointer<CameraView> view, bool pressMeanwhile) {
    QObject::connect(window, &QWindow::visibleChanged, [](bool visible) {
        if (visible)
            return;
        say(lumo::CaptureSaveTracker::shared().pendingCount(lumo::CaptureSaveTracker::Kind::recording) > 0
                ? "the window went while the movie was being saved"
                : "the window went once the movie was saved");
    });
    auto* watch = new QTimer(window);
    watch->setInterval(50);
    QObject::connect(watch, &QTimer::timeout, window,
                     [window, view, pressMeanwhile, said = QString(), pressed = false, hidden = false,
                      changed = false, recorded = false, mode = lumo::CameraMode::photo]() mutable {
                         QQuickItem* notice = visibleItem(window, "closingNoticeText");
                         const QString text = notice ? notice->property("text").toString() : QString();
                         if (text.isEmpty())
                             return;
                         if (!hidden && (!window->isVisible() || !window->isExposed())) {
                             hidden = true;
                             say("the window is not shown while the quit waits");
                         }
                         if (text != said) {
                             said = text;
                             std::printf("driver: the window says: %s\n", qPrintable(text));
                             std::fflush(stdout);
                         }
                         if (!pressMeanwhile || !view)
                             return;
                         if (!pressed) {
                             // Once both are where a user would press them.
                             QList<QQuickItem*> modes;
                             visibleItems(window->contentItem(), "modeItem", modes);
                             QQuickItem* other = nullptr;
                             for (QQuickItem* item : modes) {
                                 if (!item->property("selected").toBool())
                                     other = item;
                             }
                             QQuickItem* record = visibleItem(window, "recordButton");
                             if (!other || !record)
                                 return;
                             pressed = true;
                             mode = view->cameraInfo()->mode();
                             pressAtCentre(window, other);
                             pressAtCentre(window, record);
                             say("pressed the mode switcher and the record button during the quit");
                         }
                         if (!changed && view->cameraInfo()->mode() != mode) {
                             changed = true;
                             say("the mode changed during the quit");
                         }
                         if (!recorded && view->cameraInfo()->isRecording()) {
                             recorded = true;
                             say("a recording started during the quit");
                         }
                     });
    watch->start();
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool pressDuringQuit = !qEnvironmentVariableIsEmpty("LUMO_DRIVER_PRESS_DURING_QUIT");
    return lumo::LumoStereoShooterApp::main(argc, argv, [pressDuringQuit](QQuickWindow* window) {
        auto* timer = new QTimer(window);
        auto* clock = new QElapsedTimer;
        clock->start();
        timer->setInterval(100);
        QObject::connect(timer, &QTimer::timeout, window, [=, stage = 0]() mutable {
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
                timer->stop();
                watchTheQuit(window, view, !pressDuringQuit);
                if (pressDuringQuit) {
                    say("stop pressed");
                    pressRecordIntoTheQuit(window, *view, record);
                    return;
                }
                window->close();
                say("stop pressed and the window closed");
            } else if (clock->elapsed() > 180000) {
                say("the recording never ran");
                timer->stop();
                QCoreApplication::exit(4);
            }
        });
        timer->start();
    });
}
