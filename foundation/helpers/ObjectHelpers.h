#pragma once

#include <QObject>
#include <QString>

namespace lumo {

// The class name of object without its namespace: the runtime name's second
// "::"-separated part when it has one ("lumo::ZipFile" gives "ZipFile"),
// otherwise the whole name.
QString className(const QObject& object);

// The same rule applied to a runtime class name.
QString className(QStringView runtimeName);

}  // namespace lumo
