#pragma once

class QWindow;

namespace lumo {

// The insets of a window's safe area, in points (edges kept clear of
// rounded corners, notches and system bars). A desktop window has none.
struct SafeAreaInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    bool operator==(const SafeAreaInsets&) const = default;

    // The window's safe-area insets: all zero on the desktop platforms.
    static SafeAreaInsets ofWindow(const QWindow* window);
    // The insets of the key window (ApplicationWindows::currentKeyWindow),
    // all zero when there is none.
    static SafeAreaInsets ofKeyWindow();
};

}  // namespace lumo
