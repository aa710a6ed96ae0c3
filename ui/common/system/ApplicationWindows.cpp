/*
 * Looks up the application's Qt Quick windows afresh from Qt's top-level list on each call, and
 * remembers one display size for the process. No window pointer is kept between calls, so a result
 * is good only while that window lives. The size sits in a mutex-guarded slot, filled by the first
 * read or by the setter, whichever comes first.
 */
#include "system/ApplicationWindows.h"

#include "metrics/ScreenMetrics.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <mutex>
#include <optional>

namespace lumo {

QQuickWindow* ApplicationWindows::firstWindow() {
    // With no application, or with a bare QCoreApplication, there is no window list to ask for.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    QQuickWindow* hidden = nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        auto* quickWindow = qobject_cast<QQuickWindow*>(window);
        if (!quickWindow)
            continue;
        if (quickWindow->isVisible())
            return quickWindow;
        // The first hidden window is only a fallback; a visible one later in the list still wins.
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

namespace {

struct DisplayWindowSize {
    std::mutex mutex;
    std::optional<QSizeF> size;
};

DisplayWindowSize& displayWindowSizeSlot() {
    static DisplayWindowSize slot;
    return slot;
}

}  // namespace

QSizeF ApplicationWindows::displayWindowSize() {
    DisplayWindowSize& slot = displayWindowSizeSlot();
    std::lock_guard lock(slot.mutex);
    // Measured under the lock, so two threads reading first cannot both measure.
    if (!slot.size)
        slot.size = ScreenMetrics::mainScreen().size;
    return *slot.size;
}

void ApplicationWindows::setDisplayWindowSize(const QSizeF& size) {
    DisplayWindowSize& slot = displayWindowSizeSlot();
    std::lock_guard lock(slot.mutex);
    slot.size = size;
}

}  // namespace lumo
