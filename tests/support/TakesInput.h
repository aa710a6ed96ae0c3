// Whether a screen's item takes a user's press now, and a wait for it.
//
// A press or a key that comes while the item takes none (the screen is
// disabled while the camera is set up, a page is still moving in, what just
// changed is not laid out yet) is dropped as a user's would be, and nothing
// the test waits for afterwards ever comes. A test sends its input once the
// item takes it.
#pragma once

#include "support/HangBound.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

namespace lumo::test {

// The item shows in its window and takes input: visible, enabled (with every
// item above it), not transparent, and of some size.
inline bool takesInput(const QQuickItem* item) {
    if (!item || !item->window() || !item->isVisible() || !item->isEnabled() || item->width() <= 0 ||
        item->height() <= 0)
        return false;
    for (const QQuickItem* level = item; level; level = level->parentItem()) {
        if (level->opacity() <= 0)
            return false;
    }
    return true;
}

// Whether no page of the window's page stack (when it has one) moves in or out.
inline bool pagesAtRest(const QQuickWindow* window) {
    const auto* stack = window ? window->findChild<QQuickItem*>(QStringLiteral("pageStack")) : nullptr;
    return !stack || !stack->property("busy").toBool();
}

// Waits until `item` takes input, its window's pages are at rest and what
// changed in the window is laid out; false after `timeoutMs`.
inline bool waitUntilTakesInput(const QQuickItem* item, int timeoutMs = kHangMs) {
    if (!item || !item->window())
        return false;
    QQuickWindow* window = item->window();
    return QTest::qWaitFor([&] { return takesInput(item) && pagesAtRest(window); }, timeoutMs) &&
           QQuickTest::qWaitForPolish(window, timeoutMs) && takesInput(item);
}

}  // namespace lumo::test
