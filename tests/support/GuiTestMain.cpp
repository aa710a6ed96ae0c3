// main() for tests that need a Qt GUI application object.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/ProcessTemporaryFolder.h"

// A widget application where Qt Widgets is linked in: Qt Test's mouse and key
// helpers then take the application object for one.
#if defined(LUMO_TEST_WIDGET_APPLICATION) || defined(QT_WIDGETS_LIB)
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#endif

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa unloads its software driver as the process ends, before
    // LeakSanitizer looks; what the driver keeps for the process's life would
    // then show with no library's name, which no suppression can match. Kept
    // loaded, it carries the driver's name.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const lumo::test::ProcessTemporaryFolder temporary(argv[0]);
    if (!temporary.isValid())
        return 1;
    // Qt keeps what it builds at run time (the graphical effects' shaders
    // among it) under $XDG_CACHE_HOME/<program>. CTest runs every case of a
    // program as a process of its own, many at once: in one shared folder
    // they would read each other's half-written files. Each process gets a
    // fresh cache folder, removed when it ends.
    const QTemporaryDir cache(QDir::tempPath() + u'/' + QFileInfo(QFile::decodeName(argv[0])).fileName() +
                              QStringLiteral("-cache-XXXXXX"));
    if (!cache.isValid())
        return 1;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    TestApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
