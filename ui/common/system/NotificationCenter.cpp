/*
 * Builds named notifications on one Qt signal: post() emits the name and object, and each observer
 * is a connection whose lambda drops other names. C++ and QML share the same default centre.
 */
#include "system/NotificationCenter.h"

#include <QJSEngine>

namespace lumo {

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent) {}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

NotificationCenter* NotificationCenter::create(QQmlEngine*, QJSEngine*) {
    NotificationCenter* center = &defaultCenter();
    // Without C++ ownership the QML engine could delete the singleton, leaving defaultCenter()
    // with a dangling pointer.
    QJSEngine::setObjectOwnership(center, QJSEngine::CppOwnership);
    return center;
}

void NotificationCenter::post(const QString& name, const QVariant& object) {
    emit posted(name, object);
}

QMetaObject::Connection NotificationCenter::addObserver(const QString& name, const QObject* context, Observer observer) {
    return connect(this, &NotificationCenter::posted, context,
                   [name, observer = std::move(observer)](const QString& postedName, const QVariant& object) {
                       if (postedName == name && observer)
                           observer(object);
                   });
}

}  // namespace lumo
