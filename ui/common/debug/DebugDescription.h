#pragma once

#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// Numbers, sizes and rectangles written the way our console lines and debug
// overlays show them: a double as its shortest round-trip digits with at
// least one fraction digit ("390.0", "72.5", "0.0001"), in exponent form
// outside 1e-4 ... 2^53 ("1e-05", "1e+16"); "nan", "inf", "-inf".
class DebugDescription : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString number(double value);
    // "(width, height)", e.g. "(390.0, 844.0)".
    Q_INVOKABLE static QString size(QSizeF size);
    // "(x, y, width, height)", e.g. "(0.0, 0.0, 390.0, 844.0)".
    Q_INVOKABLE static QString rect(QRectF rect);
};

}  // namespace lumo
