#pragma once

#include <QColor>
#include <QSizeF>

class QQuickWindow;

namespace lumo {

// The application's windows as screens see them.
class ApplicationWindows {
public:
    // The first Qt Quick window among the application's top-level windows
    // (in the order Qt lists them), or nullptr when there is none. Visible
    // windows come before hidden ones.
    static QQuickWindow* firstWindow();
    // The Qt Quick window that has the keyboard focus (the active window),
    // or nullptr when none of them has it.
    static QQuickWindow* currentKeyWindow();

    // Paints the first window's background (behind its whole scene) in
    // `color`; does nothing without a window.
    static void setRootViewBackgroundColor(const QColor& color);

    // The display window's size: the main screen's (ScreenMetrics::mainScreen())
    // measured on the first read and kept for the life of the process, until
    // a screen sets its own with setDisplayWindowSize().
    static QSizeF displayWindowSize();
    static void setDisplayWindowSize(const QSizeF& size);
};

}  // namespace lumo
