/*
 * Builds a plain record of texts from the settings store, with a fixed default behind each key,
 * and turns addresses into URLs only when asked. Unusable text stays in the record and shows up as
 * an empty QUrl.
 */
#include "system/AppConfiguration.h"

#include "system/SettingsStore.h"

namespace lumo {
namespace {

// Empty for blank text, text strict parsing rejects, and text without a scheme:
// "apps.example.org/app" parses as a relative path and so gives an empty QUrl.
QUrl strictUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (text.trimmed().isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return {};
    return url;
}

}  // namespace

AppConfiguration AppConfiguration::defaults() {
    return {
        QStringLiteral("https://apps.example.org/app/id0000000000"),
        QStringLiteral("support@example.org"),
        QStringLiteral("DepthReel"),
        QStringLiteral("https://apps.example.org/app/id0000000001"),
        QString(),
    };
}

AppConfiguration AppConfiguration::load(const SettingsStore& store) {
    const AppConfiguration fallback = defaults();
    // Values are matched to fields by position; all are QString, so a swapped pair would still
    // compile.
    return {
        store.text(QString::fromLatin1(kStorePageKey), fallback.storePageAddress),
        store.text(QString::fromLatin1(kSupportEmailKey), fallback.supportEmailAddress),
        store.text(QString::fromLatin1(kCompanionNameKey), fallback.companionName),
        store.text(QString::fromLatin1(kCompanionStoreKey), fallback.companionStoreAddress),
        store.text(QString::fromLatin1(kCompanionIconKey), fallback.companionIcon),
    };
}

QUrl AppConfiguration::storePageUrl() const {
    return strictUrl(storePageAddress);
}

QUrl AppConfiguration::reviewUrl() const {
    // With an empty address only the query remains, which has no scheme, so the result is empty.
    return strictUrl(storePageAddress + QStringLiteral("?action=write-review"));
}

QUrl AppConfiguration::companionStoreUrl() const {
    return strictUrl(companionStoreAddress);
}

}  // namespace lumo
