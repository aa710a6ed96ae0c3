// main() of the journey tests: the application as `main` starts it (its
// application object, window, page router, pickers and overlays), in a new
// user's home folder, with the tests run from inside its event loop once the
// window is there; the application then ends the way closing it does. CTest
// runs each test in a process of its own, so every journey starts from a
// fresh install.
#include "app/journey/JourneyHome.h"
#include "app/journey/JourneyWindow.h"
#include "shell/AppQmlModules.h"
#include "shell/LumoStereoShooterApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTimer>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    // As in the other GUI tests: Mesa's software driver stays loaded so that
    // what it keeps carries its name for the leak suppressions.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    lumo::test::JourneyHome home;
    int result = 1;
    lumo::LumoStereoShooterApp::main(argc, argv, [&result](QQuickWindow* window) {
        lumo::test::JourneyWindow::set(window);
        QTimer::singleShot(0, [&result] {
            result = RUN_ALL_TESTS();
            QCoreApplication::exit(result);
        });
    });
    return result;
}
