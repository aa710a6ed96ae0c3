#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace lumo {

// The application's notification centre: named notifications, each with an
// optional object, delivered at once (inside post()) to every observer of
// that name, in the order they were added. Used on the GUI thread.
//
// QML sees the process's default centre as the singleton NotificationCenter
// (its `posted` signal).
class NotificationCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Observer = std::function<void(const QVariant& object)>;

    explicit NotificationCenter(QObject* parent = nullptr);

    static NotificationCenter& defaultCenter();
    static NotificationCenter* create(QQmlEngine*, QJSEngine*);

    // Calls every observer of `name` with `object`, then emits posted().
    Q_INVOKABLE void post(const QString& name, const QVariant& object = {});
    // Observes `name` until `context` is destroyed or the connection is
    // disconnected.
    QMetaObject::Connection addObserver(const QString& name, const QObject* context, Observer observer);

signals:
    void posted(const QString& name, const QVariant& object);
};

}  // namespace lumo
