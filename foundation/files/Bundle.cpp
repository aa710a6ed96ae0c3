/*
 * Serves the values of the application's JSON information resource, parsed on the first request
 * and kept for the rest of the process. The overloads without a dictionary argument pass that
 * shared one to the overloads with it, which do the lookup.
 */
#include "files/Bundle.h"

#include "document/TextEncoding.h"

#include <QFile>

namespace lumo {

// The static's initializer runs once even with several threads calling. Its outcome is kept either
// way, so a failed open is not tried again.
std::optional<QVariantMap> Bundle::mainInfoDictionary() {
    // The resource is constant for the process; read it once.
    static const std::optional<QVariantMap> info = []() -> std::optional<QVariantMap> {
        QFile file(QString::fromLatin1(kInfoResource));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return jsonDictionary(QString::fromUtf8(file.readAll()));
    }();
    return info;
}

QString Bundle::appVersionWithBuild() {
    return appVersionWithBuild(mainInfoDictionary());
}

QString Bundle::appVersionWithBuild(const std::optional<QVariantMap>& info) {
    // A missing value becomes an empty string, so the underscore is written regardless.
    auto text = [&info](const char* key) {
        const auto value = infoValue(info, QString::fromLatin1(key));
        return value ? value->toString() : QString();
    };
    return text("CFBundleShortVersionString") + u'_' + text("CFBundleVersion");
}

std::optional<QVariant> Bundle::infoValue(const QString& key) {
    return infoValue(mainInfoDictionary(), key);
}

std::optional<QVariant> Bundle::infoValue(const std::optional<QVariantMap>& info, const QString& key) {
    if (!info || info->isEmpty()) {
        return std::nullopt;
    }
    const auto found = info->constFind(key);
    if (found == info->constEnd()) {
        return std::nullopt;
    }
    return found.value();
}

}  // namespace lumo
