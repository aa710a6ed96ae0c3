// The application as its main starts it, its window's thread held when
// SIGTERM comes. LUMO_DRIVER_HOLD=load: the window's QML is held as it
// begins to load (the engine's URL interceptor waits on the window's root
// file); LUMO_DRIVER_HOLD=frame: the window shows, and its first frame is
// held (the scene graph waits before rendering it, which holds the window's
// thread in its first expose), once the start's recovery round has done its
// work on the pool (its end, said on the held thread, never comes). Either
// hold sends SIGTERM ("driver: SIGTERM
// at MS", MS on the steady clock, in milliseconds) and lasts a minute.
// "driver: the window loaded" once the window has loaded, "driver: the
// first frame is out" should a frame come all the same. Exit code 3 when
// the hold was never reached.

#include "app/support/DriverSteps.h"
#include "support/HangBound.h"

#include "shell/LumoStereoShooterApp.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

using lumo::test::say;

constexpr auto kHold = std::chrono::seconds(60);

// Sends SIGTERM, then holds the calling thread, once.
void signalAndHold() {
    static std::atomic<bool> held{false};
    if (held.exchange(true))
        return;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    std::printf("driver: SIGTERM at %lld\n", static_cast<long long>(now.count()));
    std::fflush(stdout);
    std::raise(SIGTERM);
    std::this_thread::sleep_for(kHold);
}

// The first frame held: once the pool's work is done (the start's recovery
// round, begun before the window's first expose), SIGTERM, and the hold.
void holdTheFirstFrame() {
    const auto until = std::chrono::steady_clock::now() + lumo::test::kHang;
    while (QThreadPool::globalInstance()->activeThreadCount() > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    signalAndHold();
}

// Holds the load of the window's root file.
class LoadHold : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override {
        if (type == QmlFile && url.fileName() == QLatin1String("Main.qml"))
            signalAndHold();
        return url;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    const QByteArray hold = qgetenv("LUMO_DRIVER_HOLD");
    if (hold != "load" && hold != "frame") {
        say("LUMO_DRIVER_HOLD is neither load nor frame");
        return 3;
    }
    // Lives past the engine, which does not own it.
    static LoadHold loadHold;
    return lumo::LumoStereoShooterApp::main(
        argc, argv,
        [hold](QQuickWindow* window) {
            say("the window loaded");
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [] { say("the first frame is out"); },
                             Qt::SingleShotConnection);
            if (hold == "frame")
                QObject::connect(window, &QQuickWindow::beforeRendering, window, &holdTheFirstFrame,
                                 Qt::DirectConnection);
            QTimer::singleShot(lumo::test::kHangMs, window, [] {
                say("the hold was never reached");
                QCoreApplication::exit(3);
            });
        },
        [hold](QQmlApplicationEngine& engine) {
            if (hold == "load")
                engine.addUrlInterceptor(&loadHold);
        });
}
