/*
 * Shortens a runtime class name, taken from the meta-object when an object is given.
 */
#include "helpers/ObjectHelpers.h"

#include <QMetaObject>

namespace lumo {

QString className(QStringView runtimeName) {
    const QString name = runtimeName.toString();
    if (!name.contains(QStringLiteral("::"))) {
        return name;
    }
    // Parts count from 0, so "a::b::c" gives "b".
    return name.section(QStringLiteral("::"), 1, 1);
}

QString className(const QObject& object) {
    return className(QString::fromLatin1(object.metaObject()->className()));
}

}  // namespace lumo
