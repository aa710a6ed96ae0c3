/*
 * Finds texts in the item tree of one registered window and sends it mouse and key events through
 * Qt Test. Searches run from the window's content item downwards, and a text counts for
 * waitForText only when a second walk, in stacking order, finds nothing else above its centre. The
 * window is held in one static guarded pointer, so set() has to come before click() or a search
 * that should find something.
 */
#include "app/journeys/support/JourneyWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

namespace lumo::test {

namespace {

// A QPointer turns null when the window is destroyed, so window() then gives nullptr and searches
// find nothing instead of reading a dead object.
QPointer<QQuickWindow>& current() {
    static QPointer<QQuickWindow> window;
    return window;
}

bool isShown(QQuickItem* item) {
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    // isVisible() already accounts for hidden parents, but opacity() is the item's own value, so a
    // faded-out parent is found only by walking up.
    for (QQuickItem* level = item; level; level = level->parentItem()) {
        if (level->opacity() <= 0)
            return false;
    }
    return true;
}

// Depth first, a parent before its children. An item that is not shown ends the search of its
// whole branch.
QQuickItem* findText(QQuickItem* item, const QString& text, bool whole) {
    if (!isShown(item))
        return nullptr;
    const QVariant value = item->property("text");
    if (value.isValid()) {
        const QString shown = value.toString();
        if (whole ? shown == text : shown.contains(text))
            return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findText(child, text, whole))
            return found;
    }
    return nullptr;
}

// Items that only hold others (layouts, loaders, plain items) neither hide
// nor take what lies beneath them.
bool drawsOrTakesInput(QQuickItem* item) {
    return item->flags().testFlag(QQuickItem::ItemHasContents) || item->acceptedMouseButtons() != Qt::NoButton;
}

// The topmost shown item under `scenePoint` inside `item`: children in
// stacking order (z, then order of creation), the last drawn first.
QQuickItem* topmostAt(QQuickItem* item, const QPointF& scenePoint) {
    QList<QQuickItem*> children = item->childItems();
    // The stable sort keeps creation order among equal z: a, b, c with z 0, 1, 0 become a, c, b,
    // and the loop below tries b, c, a.
    std::stable_sort(children.begin(), children.end(),
                     [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (!isShown(*child))
            continue;
        // Descendants are asked before the child's own bounds are tested, because an item may draw
        // outside its parent.
        if (QQuickItem* inner = topmostAt(*child, scenePoint))
            return inner;
        if (drawsOrTakesInput(*child) && (*child)->contains((*child)->mapFromScene(scenePoint)))
            return *child;
    }
    return nullptr;
}

}  // namespace

void JourneyWindow::set(QQuickWindow* window) { current() = window; }

QQuickWindow* JourneyWindow::window() { return current(); }

QQuickItem* JourneyWindow::visibleText(const QString& text, bool whole) {
    return window() ? findText(window()->contentItem(), text, whole) : nullptr;
}

bool JourneyWindow::isOnTop(QQuickItem* item) {
    if (!item || !window())
        return false;
    const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(QPointF(0, 0), window()->size()).contains(point))
        return false;
    QQuickItem* top = topmostAt(window()->contentItem(), point);
    return top && (top == item || item->isAncestorOf(top));
}

QQuickItem* JourneyWindow::waitForText(const QString& text, int timeoutMs, bool whole) {
    QQuickItem* found = nullptr;
    waitFor(
        [&] {
            found = visibleText(text, whole);
            return found && isOnTop(found);
        },
        timeoutMs);
    // After a timeout `found` may still hold a text that is covered, so it is tested again before
    // it is handed out.
    return found && isOnTop(found) ? found : nullptr;
}

QPoint JourneyWindow::centre(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void JourneyWindow::click(QQuickItem* item) {
    QTest::mouseClick(window(), Qt::LeftButton, {}, centre(item));
}

void JourneyWindow::type(const QString& text) {
    // An open dialog can be a window of its own, and then it has the focus and gets the keys.
    QWindow* target = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : window();
    // toLatin1() gives 0 for a character outside Latin-1, and such a character is sent as '?'.
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, character.toLatin1() ? character.toLatin1() : '?',
                            Qt::NoModifier);
}

void JourneyWindow::key(int key, int modifiers) {
    QWindow* target = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : window();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
}

bool JourneyWindow::waitFor(const std::function<bool()>& done, int timeoutMs) {
    // qWaitFor handles events between its checks, so the application keeps running on this thread
    // while the condition is polled.
    return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace lumo::test
