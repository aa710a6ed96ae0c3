#pragma once

#include <QString>
#include <QUrl>

namespace lumo {

class SettingsStore;

// Addresses and the companion product that a release fills in: the
// application's store page, the support mail address and the companion
// player shown on the about screen. Read from the settings store under
// "configuration/..." keys; each missing key takes a neutral placeholder.
struct AppConfiguration {
    QString storePageAddress;
    QString supportEmailAddress;
    QString companionName;
    QString companionStoreAddress;
    // An image address for QML ("qrc:/…", "file:…"); empty draws a monogram.
    QString companionIcon;

    static constexpr const char* kStorePageKey = "configuration/storePageAddress";
    static constexpr const char* kSupportEmailKey = "configuration/supportEmailAddress";
    static constexpr const char* kCompanionNameKey = "configuration/companionName";
    static constexpr const char* kCompanionStoreKey = "configuration/companionStoreAddress";
    static constexpr const char* kCompanionIconKey = "configuration/companionIcon";

    static AppConfiguration defaults();
    static AppConfiguration load(const SettingsStore& store);

    // The store page address as an address with a scheme; empty when it is not one.
    QUrl storePageUrl() const;
    // The store page address followed by "?action=write-review"; empty when not an address.
    QUrl reviewUrl() const;
    QUrl companionStoreUrl() const;
};

}  // namespace lumo
