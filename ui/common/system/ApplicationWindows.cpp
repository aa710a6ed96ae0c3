#include "system/ApplicationWindows.h"

#include "metrics/ScreenMetrics.h"

#include <QGuiApplication>
#include <QQuickWindow>

namespace lumo {

QQuickWindow* ApplicationWindows::firstWindow() {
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

QQuickWindow* ApplicationWindows::currentKeyWindow() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quickWindow = qobject_cast<QQuickWindow*>(window);
        if (quickWindow && quickWindow->isActive())
            return quickWindow;
    }
    return nullptr;
}

void ApplicationWindows::setRootViewBackgroundColor(const QColor& color) {
    if (QQuickWindow* window = firstWindow())
        window->setColor(color);
}

QSizeF ApplicationWindows::displayWindowSize() {
    static const QSizeF size = ScreenMetrics::mainScreen().size;
    return size;
}

}  // namespace lumo
