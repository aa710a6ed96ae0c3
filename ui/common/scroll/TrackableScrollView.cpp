/*
 * Finds the nearest enclosing Flickable and emits change() when it differs from the last one
 * reported. Completion, a new parent and an ancestor's parentChanged lead to update(), which
 * reconnects to the current ancestor chain before it compares. Parent changes before completion
 * are ignored, since componentComplete() does the first lookup.
 */
#include "scroll/TrackableScrollView.h"

namespace lumo {

TrackableScrollView::TrackableScrollView(QQuickItem* parent) : QQuickItem(parent) {}

QQuickItem* TrackableScrollView::containingScrollView(const QQuickItem* item) {
    for (QQuickItem* ancestor = item ? item->parentItem() : nullptr; ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->inherits("QQuickFlickable")) {
            return ancestor;
        }
    }
    return nullptr;
}

void TrackableScrollView::componentComplete() {
    QQuickItem::componentComplete();
    update();
}

void TrackableScrollView::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged && isComponentComplete()) {
        update();
    }
}

void TrackableScrollView::update() {
    // Any ancestor moving can change the answer: follow each of them.
    for (const QMetaObject::Connection& connection : m_ancestorConnections) {
        disconnect(connection);
    }
    m_ancestorConnections.clear();
    for (QQuickItem* ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        m_ancestorConnections.append(connect(ancestor, &QQuickItem::parentChanged, this, &TrackableScrollView::update));
    }
    QQuickItem* found = containingScrollView(this);
    // m_reported lets the first answer through even when it is null, which would otherwise equal
    // the initial m_scrollView.
    if (m_reported && found == m_scrollView) {
        return;
    }
    m_reported = true;
    m_scrollView = found;
    emit change(found);
}

}  // namespace lumo
