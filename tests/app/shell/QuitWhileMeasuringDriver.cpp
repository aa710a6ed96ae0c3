// The application as its main starts it, on a home whose recording sizes
// were never measured: once its window has shown its first frame and the
// start's recovery has ended (the photo library is open and held), while the
// start's measure of the recording sizes still runs, the window is closed,
// as a user closes it: "driver: the window closed at MS", MS on the steady
// clock, in milliseconds. With LUMO_DRIVER_SECOND_START set nothing is closed
// at a measure: once the recovery has ended, what the window's library
// notice says is written out ("driver: the window says: ...", or "driver:
// the library notice says nothing"), and the window is closed. With
// LUMO_DRIVER_SIGNAL_AT_MEASURE set, SIGTERM comes as soon as the measure
// runs (a thread of the process at its niceness, 10), during the
// start: "driver: SIGTERM at MS"; "driver: the window loaded" should the
// start go on to its event loop all the same. Exit code 3 when the measure
// had ended before the close, or what was awaited never came.

#include "app/support/DriverSteps.h"
#include "recording/RecordingCapacity.h"
#include "saving/CaptureSaveTracker.h"
#include "shell/LumoStereoShooterApp.h"
#include "support/HangBound.h"
#include "support/ThreadNiceness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using lumo::test::say;
using lumo::test::visibleItem;

bool recovering() {
    return lumo::CaptureSaveTracker::shared().pending().contains(QStringLiteral("recovering captures"));
}

long long steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sends SIGTERM once the measure runs, from a thread of its own.
class SignalAtMeasure {
public:
    SignalAtMeasure() {
        m_watch = std::thread([this] {
            while (!m_done) {
                if (lumo::test::threadsAtNiceness(10) > 0) {
                    std::printf("driver: SIGTERM at %lld\n", steadyMilliseconds());
                    std::fflush(stdout);
                    std::raise(SIGTERM);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~SignalAtMeasure() {
        m_done = true;
        m_watch.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_watch;
};

}  // namespace

int main(int argc, char* argv[]) {
    const bool secondStart = !qEnvironmentVariableIsEmpty("LUMO_DRIVER_SECOND_START");
    if (!qEnvironmentVariableIsEmpty("LUMO_DRIVER_SIGNAL_AT_MEASURE")) {
        const SignalAtMeasure signal;
        return lumo::LumoStereoShooterApp::main(argc, argv, [](QQuickWindow*) { say("the window loaded"); });
    }
    return lumo::LumoStereoShooterApp::main(argc, argv, [=](QQuickWindow* window) {
        // Told once the start's measure has ended (on the next turn of the
        // event loop when none runs).
        auto measured = std::make_shared<bool>(false);
        if (lumo::RecordingCapacity* capacity = lumo::RecordingCapacity::installed())
            capacity->whenMeasured(window, [measured] { *measured = true; });
        else
            *measured = true;
        auto shown = std::make_shared<bool>(false);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [shown] { *shown = true; });

        auto* timer = new QTimer(window);
        auto* clock = new QElapsedTimer;
        clock->start();
        timer->setInterval(50);
        QObject::connect(timer, &QTimer::timeout, window, [=] {
            if (*shown && !recovering()) {
                timer->stop();
                if (secondStart) {
                    QQuickItem* notice = visibleItem(window, "libraryProblemText");
                    const QString text = notice ? notice->property("text").toString() : QString();
                    if (text.isEmpty())
                        say("the library notice says nothing");
                    else
                        std::printf("driver: the window says: %s\n", qPrintable(text));
                    std::fflush(stdout);
                    window->close();
                    return;
                }
                if (*measured) {
                    say("the measure had ended before the close");
                    QCoreApplication::exit(3);
                    return;
                }
                const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now().time_since_epoch());
                std::printf("driver: the window closed at %lld\n", static_cast<long long>(now.count()));
                std::fflush(stdout);
                window->close();
            } else if (clock->elapsed() > lumo::test::kHangMs) {
                say(*shown ? "the recovery never ended" : "the window never showed");
                timer->stop();
                QCoreApplication::exit(3);
            }
        });
        timer->start();
    });
}
