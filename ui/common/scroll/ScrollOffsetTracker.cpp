/*
 * Measures where the content's origin lies in a named ancestor's coordinates and signals when that
 * changes. watchAncestors() connects to the position and parent of each item on the way up to that
 * ancestor, and those signals lead to update(), which measures and compares. The watched chain
 * must match the current ancestors, so it is rebuilt when the content, the name, a parent or the
 * ancestor found changes.
 */
#include "scroll/ScrollOffsetTracker.h"

#include "scroll/OffsetPreferenceKey.h"
#include "scroll/ScrollTag.h"

#include <QQuickItem>

namespace lumo {

// Starting from the default value means that a first measurement at rest signals nothing.
ScrollOffsetTracker::ScrollOffsetTracker(QObject* parent) : QObject(parent), m_offset(OffsetPreferenceKey::defaultValue()) {}

QQuickItem* ScrollOffsetTracker::content() const {
    return m_content;
}

void ScrollOffsetTracker::setContent(QQuickItem* content) {
    if (content == m_content)
        return;
    m_content = content;
    watchAncestors();
    emit contentChanged();
    update();
}

void ScrollOffsetTracker::setCoordinateSpaceName(const QString& name) {
    if (name == m_coordinateSpaceName)
        return;
    m_coordinateSpaceName = name;
    watchAncestors();
    emit contentChanged();
    update();
}

QQuickItem* ScrollOffsetTracker::coordinateSpace(QQuickItem* content, const QString& name) {
    // The search starts at the parent, so a tag on the content itself does not count.
    for (QQuickItem* item = content ? content->parentItem() : nullptr; item; item = item->parentItem()) {
        const ScrollTag* tags = ScrollTag::of(item);
        if (tags && tags->coordinateSpace() == name)
            return item;
    }
    return nullptr;
}

QPointF ScrollOffsetTracker::publishedOrigin(QQuickItem* content, const QString& name) {
    if (!content)
        return OffsetPreferenceKey::defaultValue();
    if (QQuickItem* space = coordinateSpace(content, name))
        return space->mapFromItem(content, QPointF(0, 0));
    return content->mapToScene(QPointF(0, 0));
}

void ScrollOffsetTracker::watchAncestors() {
    // The old connections go first; otherwise items kept in the chain would call update() once
    // more after every rebuild.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // The origin moves when the content or any item between it and the space
    // moves (a Flickable moves its content item).
    QQuickItem* space = coordinateSpace(m_content, m_coordinateSpaceName);
    m_watchedSpace = space;
    // The space itself is left out, since moving it does not change positions inside it. Without a
    // space the loop runs up to the topmost item.
    for (QQuickItem* item = m_content; item && item != space; item = item->parentItem()) {
        m_connections << connect(item, &QQuickItem::xChanged, this, &ScrollOffsetTracker::update);
        m_connections << connect(item, &QQuickItem::yChanged, this, &ScrollOffsetTracker::update);
        m_connections << connect(item, &QQuickItem::parentChanged, this, [this] {
            watchAncestors();
            update();
        });
    }
}

void ScrollOffsetTracker::componentComplete() {
    watchAncestors();
    update();
}

void ScrollOffsetTracker::update() {
    // A space can appear or go without a signal watched here, as when an ancestor's tag is named
    // later, so each measurement checks it first.
    if (coordinateSpace(m_content, m_coordinateSpaceName) != m_watchedSpace)
        watchAncestors();
    // One value alone is passed through by combine() with its sign unchanged.
    const QPointF value = OffsetPreferenceKey::combine({publishedOrigin(m_content, m_coordinateSpaceName)});
    if (value == m_offset)
        return;
    m_offset = value;
    emit offsetChanged(value);
}

}  // namespace lumo
