// The application as its main starts it, as a second copy started while
// another holds the photo library: nothing is pressed. What the window's
// library banner says while it shows is written out once per text, with how
// the banner's colour ("driver: the window says (#d0302c): ..." in red);
// "driver: the library opened" once the library opens to this
// copy; once it has and the banner has gone, SIGTERM ends the copy. Exit
// code 3 when that never comes.

#include "app/support/DriverSteps.h"
#include "shell/AppShell.h"
#include "shell/LumoStereoShooterApp.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

using lumo::test::say;
using lumo::test::visibleItem;

// Long enough for the other copy to finish what it saves on a busy machine.
constexpr qint64 kOpensWithinMs = 240000;

}  // namespace

int main(int argc, char* argv[]) {
    return lumo::LumoStereoShooterApp::main(argc, argv, [](QQuickWindow* window) {
        auto* shell = qobject_cast<lumo::AppShell*>(window->property("shell").value<QObject*>());
        if (!shell) {
            say("the window has no shell");
            QCoreApplication::exit(3);
            return;
        }
        auto opened = std::make_shared<bool>(false);
        QObject::connect(shell, &lumo::AppShell::libraryOpened, window, [opened] {
            if (!*opened)
                say("the library opened");
            *opened = true;
        });
        auto* clock = new QElapsedTimer;
        clock->start();
        auto* watch = new QTimer(window);
        watch->setInterval(50);
        QObject::connect(watch, &QTimer::timeout, window, [=, said = QString()]() mutable {
            QQuickItem* banner = visibleItem(window, "libraryProblem");
            QQuickItem* words = banner ? visibleItem(banner, "libraryProblemText") : nullptr;
            const QString text = words && window->isVisible() ? words->property("text").toString() : QString();
            if (!text.isEmpty() && text != said) {
                std::printf("driver: the window says (%s): %s\n",
                            qPrintable(banner->property("color").value<QColor>().name()), qPrintable(text));
                std::fflush(stdout);
            }
            said = text;
            if (*opened && text.isEmpty()) {
                watch->stop();
                say("the banner went");
                std::raise(SIGTERM);
            } else if (clock->elapsed() > kOpensWithinMs) {
                watch->stop();
                say("the library never opened");
                QCoreApplication::exit(3);
            }
        });
        watch->start();
    });
}
