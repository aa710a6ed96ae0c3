#include "metrics/SafeAreaInsets.h"

#include "system/ApplicationWindows.h"

#include <QQuickWindow>

namespace lumo {

SafeAreaInsets SafeAreaInsets::ofWindow(const QWindow*) {
    // Qt 6.4 reports no safe area for top-level desktop windows.
    return SafeAreaInsets{};
}

SafeAreaInsets SafeAreaInsets::ofKeyWindow() {
    return ofWindow(ApplicationWindows::currentKeyWindow());
}

}  // namespace lumo
