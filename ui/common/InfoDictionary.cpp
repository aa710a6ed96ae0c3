/*
 * Keeps one process-wide dictionary, filled from the compiled-in JSON on the first read unless the
 * application has set one before. Single lookups go through the same path, so any of them may
 * trigger the load.
 */
#include "InfoDictionary.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace lumo {
namespace {

std::optional<QVariantMap>& mainDictionary() {
    static std::optional<QVariantMap> dictionary;
    return dictionary;
}

QVariantMap loadCompiledIn() {
    QFile file(QStringLiteral(":/Info.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
}

}  // namespace

QVariantMap InfoDictionary::main() {
    std::optional<QVariantMap>& dictionary = mainDictionary();
    // An empty map still counts as loaded, so a missing or unparsable resource is not tried again.
    if (!dictionary)
        dictionary = loadCompiledIn();
    return *dictionary;
}

QVariant InfoDictionary::value(const QString& key) {
    return main().value(key);
}

void InfoDictionary::setMain(QVariantMap values) {
    mainDictionary() = std::move(values);
}

}  // namespace lumo
