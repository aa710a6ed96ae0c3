#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace lumo::test {

// The application's one window, as the journey's main hands it over, and
// what a user does with it and sees in it: clicks and keys at window
// coordinates, texts that are visible and on top.
class JourneyWindow {
public:
    JourneyWindow() = delete;

    static void set(QQuickWindow* window);
    static QQuickWindow* window();

    // The first visible item (popups included) whose text is `text`, or
    // holds it when `whole` is false; nullptr when none is.
    static QQuickItem* visibleText(const QString& text, bool whole = true);
    // Whether a click at the item's centre reaches it: the topmost item
    // there is the item or one inside it.
    static bool isOnTop(QQuickItem* item);
    // Waits for a text that is visible and on top; nullptr after `timeoutMs`.
    static QQuickItem* waitForText(const QString& text, int timeoutMs, bool whole = true);

    // The item's centre in window coordinates.
    static QPoint centre(QQuickItem* item);
    // A left click at the item's centre, in window coordinates.
    static void click(QQuickItem* item);
    // Keys for the window's focus (the window itself, or a dialog above it).
    static void type(const QString& text);
    static void key(int key, int modifiers = 0);

    static bool waitFor(const std::function<bool()>& done, int timeoutMs);
};

}  // namespace lumo::test
