/*
 * Computes the growth factor and finds the height to feed it; when no height is found the result
 * is 0, which the factor turns into 1.
 */
#include "ScreenMetrics.h"

#include "ApplicationWindows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace lumo {

double ScreenMetrics::factor(double screenHeight) {
    if (!std::isfinite(screenHeight) || screenHeight <= 0)
        return 1.0;
    // Heights below the reference do not shrink anything: 600 gives 1, 1055 gives 1.25.
    return std::max(1.0, screenHeight / kReferenceHeight);
}

double ScreenMetrics::mainScreenHeight() {
    if (QWindow* window = ApplicationWindows::firstWindow())
        return window->height();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            return screen->geometry().height();
    }
    return 0.0;
}

}  // namespace lumo
