#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// A box holding one object weakly: `value` reads null as soon as the object
// is destroyed elsewhere. Screens keep one in their state to reach a view
// they do not own (ScrollTrackModifier fills it with a scroll view).
class WeakRef : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* value READ value WRITE update NOTIFY valueChanged)
public:
    explicit WeakRef(QObject* parent = nullptr);
    WeakRef(QObject* value, QObject* parent);
    // Stops watching first: a box holding itself would otherwise hear its own
    // destruction and signal from a half-destroyed object.
    ~WeakRef() override;

    QObject* value() const { return m_value; }
    // Replaces the held object (null clears it).
    Q_INVOKABLE void update(QObject* value);

    // The held object as T, or nullptr.
    template <typename T>
    T* valueAs() const {
        return qobject_cast<T*>(m_value.data());
    }

signals:
    void valueChanged();

private:
    QPointer<QObject> m_value;
    QMetaObject::Connection m_destroyed;
};

}  // namespace lumo
