/*
 * Answers which screen the layouts are measured against and how far sizes grow on it. A read tries
 * the override, then the first window, then the primary screen; callers pass the height found to
 * the factor. The override is the only state kept here, and its setter and getter both hold its
 * mutex.
 */
#include "metrics/ScreenMetrics.h"

#include "system/ApplicationWindows.h"

#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace lumo {
namespace {

struct ScreenOverride {
    QMutex mutex;
    std::optional<ScreenDescription> screen;
};

ScreenOverride& screenOverride() {
    static ScreenOverride instance;
    return instance;
}

}  // namespace

double ScreenMetrics::factor(double screenHeight) {
    if (!std::isfinite(screenHeight) || screenHeight <= 0)
        return 1.0;
    // A height of 1055 gives 1.25; 667 would give about 0.79 and is held at 1.
    return std::max(1.0, screenHeight / kReferenceHeight);
}

double ScreenMetrics::mainScreenHeight() {
    return mainScreen().size.height();
}

ScreenDescription ScreenMetrics::mainScreen() {
    if (std::optional<ScreenDescription> screen = mainScreenOverride())
        return *screen;
    if (QQuickWindow* window = ApplicationWindows::firstWindow())
        return ScreenDescription{QSizeF(window->size()), window->effectiveDevicePixelRatio()};
    // Screens belong to the GUI application, so a process with no application object, or a plain
    // QCoreApplication, skips this step.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            return ScreenDescription{QSizeF(screen->geometry().size()), screen->devicePixelRatio()};
    }
    return ScreenDescription{};
}

void ScreenMetrics::setMainScreenOverride(std::optional<ScreenDescription> screen) {
    ScreenOverride& state = screenOverride();
    QMutexLocker lock(&state.mutex);
    state.screen = std::move(screen);
}

std::optional<ScreenDescription> ScreenMetrics::mainScreenOverride() {
    ScreenOverride& state = screenOverride();
    QMutexLocker lock(&state.mutex);
    // The copy is made before the lock is released.
    return state.screen;
}

}  // namespace lumo
