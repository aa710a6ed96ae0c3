#pragma once

// What the drivers of the application's executable do to its window: find
// an item a user sees, press it, and say what they did on standard output.

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

namespace lumo::test {

// The item a user sees under that name, looked for through the visual tree.
inline QQuickItem* visibleItem(QQuickItem* parent, const char* objectName) {
    for (QQuickItem* item : parent->childItems()) {
        if (!item->isVisible())
            continue;
        if (item->objectName() == QLatin1String(objectName) && item->isEnabled() && item->width() > 0)
            return item;
        if (QQuickItem* found = visibleItem(item, objectName))
            return found;
    }
    return nullptr;
}

inline QQuickItem* visibleItem(QQuickWindow* window, const char* objectName) {
    return visibleItem(window->contentItem(), objectName);
}

inline void pressAtCentre(QQuickWindow* window, QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

inline void say(const char* line) {
    std::printf("driver: %s\n", line);
    std::fflush(stdout);
}

}  // namespace lumo::test
