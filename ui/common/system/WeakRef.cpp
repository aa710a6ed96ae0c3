/*
 * Keeps the held pointer and the watch on its destruction in step, so valueChanged fires both on a
 * replacement and when the object dies elsewhere.
 */
#include "system/WeakRef.h"

namespace lumo {

WeakRef::WeakRef(QObject* parent) : QObject(parent) {}

WeakRef::WeakRef(QObject* value, QObject* parent) : QObject(parent) {
    update(value);
}

WeakRef::~WeakRef() {
    disconnect(m_destroyed);
}

void WeakRef::update(QObject* value) {
    if (value == m_value)
        return;
    disconnect(m_destroyed);
    m_value = value;
    if (value)
        m_destroyed = connect(value, &QObject::destroyed, this, &WeakRef::valueChanged);
    emit valueChanged();
}

}  // namespace lumo
