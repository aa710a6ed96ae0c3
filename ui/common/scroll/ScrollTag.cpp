/*
 * Holds the tags of an item in an attached object, which of() finds from C++; the setters signal
 * only real changes.
 */
#include "scroll/ScrollTag.h"

#include <QQmlEngine>

namespace lumo {

ScrollTag::ScrollTag(QObject* parent) : QObject(parent) {}

ScrollTag* ScrollTag::qmlAttachedProperties(QObject* object) {
    // The tagged object becomes the parent, so the tags are deleted together with it.
    return new ScrollTag(object);
}

ScrollTag* ScrollTag::of(const QObject* item, bool create) {
    if (!item)
        return nullptr;
    // Without `create`, looking at an untagged item attaches nothing to it.
    return qobject_cast<ScrollTag*>(qmlAttachedPropertiesObject<ScrollTag>(item, create));
}

void ScrollTag::setTag(int tag) {
    if (tag == m_tag)
        return;
    m_tag = tag;
    emit tagChanged();
}

void ScrollTag::setActivityTag(const QString& tag) {
    if (tag == m_activityTag)
        return;
    m_activityTag = tag;
    emit activityTagChanged();
}

void ScrollTag::setCoordinateSpace(const QString& name) {
    if (name == m_coordinateSpace)
        return;
    m_coordinateSpace = name;
    emit coordinateSpaceChanged();
}

}  // namespace lumo
