/*
 * Makes the background of the item two levels up transparent, one event-loop turn after
 * completion, and reports the outcome by signal.
 */
#include "modifiers/ClearBackgroundView.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace lumo {

ClearBackgroundView::ClearBackgroundView(QQuickItem* parent) : QQuickItem(parent) {}

void ClearBackgroundView::componentComplete() {
    QQuickItem::componentComplete();
    // The view is placed in its hierarchy after it is made: look one turn later.
    QTimer::singleShot(0, this, [this] { emit hostBackgroundCleared(clearHostBackground()); });
}

bool ClearBackgroundView::clearHostBackground() {
    QQuickItem* parent = parentItem();
    QQuickItem* host = parent ? parent->parentItem() : nullptr;
    if (!host) {
        return false;
    }
    // A content item has no colour of its own; the window paints the background.
    if (QQuickWindow* hostWindow = host->window(); hostWindow && hostWindow->contentItem() == host) {
        hostWindow->setColor(Qt::transparent);
        return true;
    }
    // Looked up first because setProperty on an undeclared name would add a dynamic property to
    // the host.
    if (host->metaObject()->indexOfProperty("color") >= 0) {
        return host->setProperty("color", QColor(Qt::transparent));
    }
    return false;
}

}  // namespace lumo
