// The application as its main starts it, walked the way a user quits right
// after a photo: it opens in the camera in photo mode, the shutter is
// pressed, and SIGTERM comes LUMO_DRIVER_QUIT_AFTER_MS milliseconds later (at
// once when 0 or unset), as a logout or Ctrl+C would send it. With
// LUMO_DRIVER_CLOSE_WINDOW set the window is closed instead, and with
// LUMO_DRIVER_PHOTO_DELAY_MS the synthetic camera delivers the photo that
// much later; with LUMO_DRIVER_PHOTO_HELD_UNTIL (a path) it delivers it once
// that file exists. With LUMO_DRIVER_PRESS_WHILE_SET_UP set the camera is set up
// again right before the press (as the 2D/3D switch sets it up), so that the
// press waits for the camera ("driver: the press waits"); with
// LUMO_DRIVER_CAMERA_NEVER_READY set as well, that set-up is held until the
// quit has given up on the press (the camera is let go of only then), or
// for LUMO_DRIVER_CAMERA_HELD_MS milliseconds when that is given, however
// the quit goes. The quit is said with its time on the steady clock, in
// milliseconds ("driver: quit at MS"). With LUMO_DRIVER_KILL set the process kills itself (SIGKILL)
// instead of SIGTERM, as a force-quit would. With
// LUMO_DRIVER_AWAIT_RECOVERY set nothing is pressed: once the start's
// recovery has ended ("driver: recovery ended"), and the window's library
// notice holds LUMO_DRIVER_AWAIT_TEXT when that is given (it is written out,
// "driver: the window says: ..."), SIGTERM comes. Otherwise, until the
// process ends, what the window's status strip and its library notice say
// while the window is still shown is written out once per text ("driver:
// the window says: ..."). Exit code 3 when the camera never became ready to
// take a photo, or what was awaited never came.

#include "app/support/DriverSteps.h"
#include "camera/SyntheticStereoCameraBackend.h"
#include "saving/CaptureSaveTracker.h"
#include "screen/CameraView.h"
#include "screen/ManagedCameraSession.h"
#include "session/CameraSessionManager.h"
#include "shell/AppQmlModules.h"
#include "shell/LumoStereoShooterApp.h"
#include "state/CameraInfoModel.h"
#include "support/HangBound.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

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

// The synthetic camera behind the camera screen delivers each photo once
// `path` exists (looked at from a thread of its own: the quit's wait turns
// the event loop only until it gives up).
void holdPhotosUntil(CameraView& view, const QString& path) {
    auto* managed = dynamic_cast<lumo::ManagedCameraSession*>(&view.session());
    auto* synthetic =
        managed ? dynamic_cast<lumo::SyntheticStereoCameraBackend*>(&managed->manager().backend()) : nullptr;
    if (!synthetic) {
        say("the camera is not the synthetic one: its photos are not held back");
        return;
    }
    auto release = std::make_shared<std::promise<void>>();
    synthetic->failures().photosHeldUntil = release->get_future().share();
    std::thread([release, path = path.toStdString()] {
        // Bounded: past it the photo comes, and the quit's own wait decides.
        for (int tries = 0; tries < 6000 && !std::filesystem::exists(path); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release->set_value();
    }).detach();
}

// What the window shows of the item named `objectName` (empty when nothing).
QString shownText(QQuickWindow* window, const char* objectName) {
    QQuickItem* notice = visibleItem(window, objectName);
    return notice && window->isVisible() ? notice->property("text").toString() : QString();
}

// Writes out what the status strip and the library notice say while the
// window shows, each new text once.
void watchStatusStrip(QQuickWindow* window) {
    auto* watch = new QTimer(window);
    watch->setInterval(50);
    QObject::connect(watch, &QTimer::timeout, window, [window, said = QStringList{QString(), QString()}]() mutable {
        const char* names[] = {"closingNoticeText", "libraryProblemText"};
        for (int i = 0; i < 2; ++i) {
            const QString text = shownText(window, names[i]);
            if (text.isEmpty() || text == said[i])
                continue;
            said[i] = text;
            std::printf("driver: the window says: %s\n", qPrintable(text));
            std::fflush(stdout);
        }
    });
    watch->start();
}

// No press: once the start's recovery has ended and the window says
// `awaitedText` (when given), SIGTERM. The recovery's round has begun by the
// first turn of the event loop, before any tick of this timer.
void awaitRecovery(QQuickWindow* window, const QString& awaitedText) {
    auto* timer = new QTimer(window);
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, window, [=, ended = false]() mutable {
        if (!ended && !lumo::CaptureSaveTracker::shared().pending().contains(QStringLiteral("recovering captures"))) {
            ended = true;
            say("recovery ended");
        }
        const QString shown = shownText(window, "libraryProblemText");
        if (ended && (awaitedText.isEmpty() || shown.contains(awaitedText))) {
            timer->stop();
            if (!awaitedText.isEmpty()) {
                std::printf("driver: the window says: %s\n", qPrintable(shown));
                std::fflush(stdout);
            }
            std::raise(SIGTERM);
        } else if (clock->elapsed() > lumo::test::kHangMs) {
            say(ended ? "the window never said what was awaited" : "the recovery never ended");
            timer->stop();
            QCoreApplication::exit(3);
        }
    });
    timer->start();
}

// Holds the synthetic camera's next start until the quit has given up on a
// held press (the press's name is left for the next start), or for a given
// time, from a thread of its own: the quit's wait turns the event loop only
// until it gives up.
class CameraHeldUntilGivenUp {
public:
    ~CameraHeldUntilGivenUp() {
        m_done = true;
        if (m_watch.joinable())
            m_watch.join();
    }

    // Until the press is given up, or for `heldMs` when that is above 0.
    void hold(CameraView& view, int heldMs) {
        auto* managed = dynamic_cast<lumo::ManagedCameraSession*>(&view.session());
        auto* synthetic =
            managed ? dynamic_cast<lumo::SyntheticStereoCameraBackend*>(&managed->manager().backend()) : nullptr;
        if (!synthetic) {
            say("the camera is not the synthetic one: its set-up is not held");
            return;
        }
        synthetic->failures().startHeldUntil = m_release.get_future().share();
        m_watch = std::thread([this, heldMs] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(heldMs);
            const auto held = [&] {
                return heldMs > 0 ? std::chrono::steady_clock::now() < until
                                  : lumo::CaptureSaveTracker::shared().leftForNextStart().isEmpty();
            };
            while (!m_done && held())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            m_release.set_value();
        });
    }

private:
    std::promise<void> m_release;
    std::atomic<bool> m_done{false};
    std::thread m_watch;
};

}  // namespace

int main(int argc, char* argv[]) {
    CameraHeldUntilGivenUp neverReady;
    const bool cameraNeverReady = !qEnvironmentVariableIsEmpty("LUMO_DRIVER_CAMERA_NEVER_READY");
    const int cameraHeldMs = qEnvironmentVariableIntValue("LUMO_DRIVER_CAMERA_HELD_MS");
    const int quitAfterMs = qEnvironmentVariableIntValue("LUMO_DRIVER_QUIT_AFTER_MS");
    const int photoDelayMs = qEnvironmentVariableIntValue("LUMO_DRIVER_PHOTO_DELAY_MS");
    const QString photoHeldUntil = qEnvironmentVariable("LUMO_DRIVER_PHOTO_HELD_UNTIL");
    const bool closeWindow = !qEnvironmentVariableIsEmpty("LUMO_DRIVER_CLOSE_WINDOW");
    const bool pressWhileSetUp = !qEnvironmentVariableIsEmpty("LUMO_DRIVER_PRESS_WHILE_SET_UP");
    const bool kills = !qEnvironmentVariableIsEmpty("LUMO_DRIVER_KILL");
    const bool awaitsRecovery = !qEnvironmentVariableIsEmpty("LUMO_DRIVER_AWAIT_RECOVERY");
    const QString awaitedText = qEnvironmentVariable("LUMO_DRIVER_AWAIT_TEXT");
    return lumo::LumoStereoShooterApp::main(argc, argv, [=, &neverReady](QQuickWindow* window) {
        if (awaitsRecovery) {
            awaitRecovery(window, awaitedText);
            return;
        }
        auto* timer = new QTimer(window);
        auto* clock = new QElapsedTimer;
        clock->start();
        timer->setInterval(100);
        watchStatusStrip(window);
        QObject::connect(timer, &QTimer::timeout, window, [=, &neverReady] {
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
                if (!photoHeldUntil.isEmpty())
                    holdPhotosUntil(*view, photoHeldUntil);
                if (pressWhileSetUp && cameraNeverReady)
                    neverReady.hold(*view, cameraHeldMs);
                if (pressWhileSetUp)
                    view->updateCameraSettings();
                pressAtCentre(window, shutter);
                say("shutter pressed");
                if (view->isPressWaiting())
                    say("the press waits");
                const auto quit = [window, closeWindow, kills] {
                    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch());
                    std::printf("driver: quit at %lld\n", static_cast<long long>(now.count()));
                    std::fflush(stdout);
                    if (closeWindow) {
                        say(window->close() ? "the window closed" : "the window stays");
                    } else {
                        std::raise(kills ? SIGKILL : SIGTERM);
                    }
                };
                if (quitAfterMs <= 0)
                    quit();
                else
                    QTimer::singleShot(quitAfterMs, window, quit);
            } else if (clock->elapsed() > lumo::test::kHangMs) {
                say("the camera never became ready to take a photo");
                timer->stop();
                QCoreApplication::exit(3);
            }
        });
        timer->start();
    });
}
