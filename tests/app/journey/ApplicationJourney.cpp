/*
 * Finds items in the running application's window and presses them as a user would. The start-up
 * code stores the window and home folder once through setUp, and the static methods read them from
 * there. Lookups walk the item tree from the window's content item, and clicks are sent to the
 * window at a point, so whatever lies on top receives them. Waiting keeps the event loop running.
 */
#include "app/journey/ApplicationJourney.h"

#include <QTest>

namespace lumo::test {
namespace {

// A QPointer turns null when the window is destroyed, so later lookups find nothing instead of
// following a dangling pointer.
QPointer<QQuickWindow>& theWindow() {
    static QPointer<QQuickWindow> window;
    return window;
}

std::filesystem::path& theHome() {
    static std::filesystem::path home;
    return home;
}

bool shown(QQuickItem* item, QQuickWindow* window) {
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    // isVisible() already accounts for hidden parents, but opacity() is the item's own value, so a
    // faded-out ancestor has to be looked for level by level.
    for (QQuickItem* level = item; level; level = level->parentItem()) {
        if (level->opacity() <= 0)
            return false;
    }
    const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return inWindow.intersects(QRectF(0, 0, window->width(), window->height()));
}

QQuickItem* findShown(QQuickItem* from, const QString& objectName, QQuickWindow* window) {
    // A match that is not shown does not end the search: its children and the rest of the tree are
    // still tried.
    if (from->objectName() == objectName && shown(from, window))
        return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findShown(child, objectName, window))
            return found;
    }
    return nullptr;
}

// The topmost item under `point` that takes mouse presses, the way the window
// delivers a press there.
QQuickItem* topmostTaking(QQuickItem* item, QPointF scenePoint) {
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0)
        return nullptr;
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->clip() && !item->contains(local))
        return nullptr;
    QList<QQuickItem*> children = item->childItems();
    // The stable sort keeps sibling order for equal z, and the reverse walk tries the topmost
    // first: A, B, C with z 0, 1, 0 are tried as B, C, A.
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (QQuickItem* hit = topmostTaking(*child, scenePoint))
            return hit;
    }
    if (item->contains(local) && (item->acceptedMouseButtons() & Qt::LeftButton))
        return item;
    return nullptr;
}

}  // namespace

QQuickWindow* ApplicationJourney::window() { return theWindow(); }

const std::filesystem::path& ApplicationJourney::home() { return theHome(); }

void ApplicationJourney::setUp(QQuickWindow* window, std::filesystem::path home) {
    theWindow() = window;
    theHome() = std::move(home);
}

QQuickItem* ApplicationJourney::visibleItem(const QString& objectName) {
    QQuickWindow* w = window();
    return w ? findShown(w->contentItem(), objectName, w) : nullptr;
}

QQuickItem* ApplicationJourney::waitForVisible(const QString& objectName, int timeoutMs) {
    QQuickItem* item = nullptr;
    // The result can be ignored: after a timeout the last lookup has left the item null.
    waitFor([&] { return (item = visibleItem(objectName)) != nullptr; }, timeoutMs);
    return item;
}

bool ApplicationJourney::isOnTop(QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QQuickItem* hit = topmostTaking(window()->contentItem(), centre);
    // Walking up from the hit lets a mouse area inside a button count as the button. No hit at all
    // gives false.
    for (QQuickItem* level = hit; level; level = level->parentItem()) {
        if (level == item)
            return true;
    }
    return false;
}

void ApplicationJourney::click(QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
}

bool ApplicationJourney::waitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

}  // namespace lumo::test
