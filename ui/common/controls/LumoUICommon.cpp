/*
 * Gives access to the shared resource bundle and to the colours named in its JSON table, both
 * loaded on first use and held for the process's life.
 */
#include "controls/LumoUICommon.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumo {
namespace {

QHash<QString, QColor> loadColorTable() {
    QHash<QString, QColor> table;
    const std::optional<QString> path = LumoUICommon::resourceBundle().pathForResource(QStringLiteral("Colors"), QStringLiteral("json"));
    // A missing or unreadable file, or one that is not a JSON object, gives an empty table, so
    // lookups find nothing.
    if (!path)
        return table;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QColor color = QColor::fromString(it.value().toString());
        if (color.isValid())
            table.insert(it.key(), color);
    }
    return table;
}

}  // namespace

const ResourceBundle& LumoUICommon::resourceBundle() {
    static const ResourceBundle bundle = ResourceBundle::require(QStringLiteral("LumoUICommon_LumoUICommon"));
    return bundle;
}

std::optional<QColor> LumoUICommon::namedColor(const QString& name) {
    // Initialised once: a load that failed stays empty and is not tried again, and later changes
    // to the file go unseen.
    static const QHash<QString, QColor> table = loadColorTable();
    const auto it = table.constFind(name);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

QColor LumoUICommon::color(const QString& name) {
    return namedColor(name).value_or(QColor(Qt::transparent));
}

}  // namespace lumo
