#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

#include "support/HangBound.h"

#include <functional>

class QFileDialog;
class QQuickItem;
class QQuickWindow;

namespace lumo::test {

// The application's one window, as the journey's main hands it over, and
// what a user does with it and sees in it: clicks and keys at window
// coordinates, items and texts that are visible and on top.
class JourneyWindow {
public:
    JourneyWindow() = delete;

    static void set(QQuickWindow* window);
    static QQuickWindow* window();

    // The first item named `objectName` that shows (visible, not
    // transparent, inside the window), or nullptr.
    static QQuickItem* visibleItem(const QString& objectName);
    // Waits for visibleItem(objectName); nullptr after `timeoutMs`.
    static QQuickItem* waitForVisible(const QString& objectName, int timeoutMs = kHangMs);
    // The first item that shows whose text is `text` (or holds it, when
    // `whole` is false), or nullptr.
    static QQuickItem* visibleText(const QString& text, bool whole = true);
    // Waits for such a text that is also on top; nullptr after `timeoutMs`.
    static QQuickItem* waitForText(const QString& text, int timeoutMs = kHangMs, bool whole = true);
    // Every text that shows (for failure messages).
    static QStringList shownTexts();
    // Whether the item shows and a press at its centre would reach it (or an
    // item inside it) rather than anything drawn or taking input above it.
    static bool isOnTop(QQuickItem* item);

    // A left click at the item's centre once it takes it (shows, enabled,
    // the pages at rest, laid out), or at a point of the window.
    static void click(QQuickItem* item);
    static void clickAt(QPointF point);
    // Waits for `text` to show on top, enabled, then clicks it.
    static bool clickText(const QString& text, int timeoutMs = kHangMs);
    // Keys for the window that has the focus (the window itself, or a dialog
    // above it).
    static void type(const QString& text);
    static void key(int key, int modifiers = 0);
    // Types `text` into the text field that has the keyboard, as type()
    // does, and waits until the field holds it at its end; false (with a
    // test failure) when no text field has the keyboard or it never does.
    static bool typeIntoField(const QString& text, int timeoutMs = kHangMs);

    // In the file dialog that shows: types `folder` into its name field and
    // goes there, then selects the files it lists (a click on the first,
    // then Ctrl+A, or only the click with `all` false) and opens them. The
    // names it listed; empty with a test failure when no dialog showed.
    static QStringList chooseFilesIn(const QString& folder, bool all = true);

    // Runs `go`, which sends the file dialog `dialog` to `folder`, and waits
    // until the dialog lists that folder whole and in its order; false after
    // `timeoutMs`.
    static bool goAndWaitForListing(QFileDialog& dialog, const QString& folder, const std::function<void()>& go,
                                    int timeoutMs = kHangMs);

    // Waits until no page of the page stack moves in or out; false after
    // `timeoutMs`.
    static bool waitForPagesAtRest(int timeoutMs = kHangMs);

    // Waits (handling events) until `done` holds, at most `timeoutMs`.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = kHangMs);
};

}  // namespace lumo::test
