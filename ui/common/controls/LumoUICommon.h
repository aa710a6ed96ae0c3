#pragma once

#include "controls/ResourceBundle.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumo {

// The common library's resources: its bundle ("LumoUICommon_LumoUICommon")
// and the named colours of its colour table (Colors.json in the bundle).
class LumoUICommon : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Looked up once, on first use; a missing bundle ends the process.
    static const ResourceBundle& resourceBundle();

    // The colour of that name in the bundle's colour table, or nothing.
    static std::optional<QColor> namedColor(const QString& name);
    // For QML: the named colour, transparent when the table lacks it.
    Q_INVOKABLE static QColor color(const QString& name);
};

}  // namespace lumo
