/*
 * Chooses a window in one pass: a visible Quick window returns at once, while the first hidden one
 * is remembered as the fallback.
 */
#include "ApplicationWindows.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace lumo {

QQuickWindow* ApplicationWindows::firstWindow() {
    // Without a QGuiApplication there is no window list to ask for.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    QQuickWindow* hidden = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quickWindow = qobject_cast<QQuickWindow*>(window);
        if (!quickWindow)
            continue;
        if (quickWindow->isVisible())
            return quickWindow;
        if (!hidden)
            hidden = quickWindow;
    }
    return hidden;
}

}  // namespace lumo
