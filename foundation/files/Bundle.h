#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace lumo {

// The application's information dictionary: version, build number, build date
// and the usage texts shown when asking for permissions. It is the JSON resource
// kInfoResource, filled in when the application is built.
class Bundle {
public:
    Bundle() = delete;

    static constexpr const char* kInfoResource = ":/lumo/Info.json";

    // The dictionary; nothing when the resource is missing or is not a JSON object.
    static std::optional<QVariantMap> mainInfoDictionary();

    // "CFBundleShortVersionString", "_", "CFBundleVersion": "1.2.3_45". A missing
    // dictionary or value leaves its part empty ("_45", "1.2.3_", "_").
    static QString appVersionWithBuild();
    static QString appVersionWithBuild(const std::optional<QVariantMap>& info);

    // The dictionary's value for key; nothing when the dictionary is missing or
    // empty or lacks the key.
    static std::optional<QVariant> infoValue(const QString& key);
    static std::optional<QVariant> infoValue(const std::optional<QVariantMap>& info, const QString& key);
};

}  // namespace lumo
