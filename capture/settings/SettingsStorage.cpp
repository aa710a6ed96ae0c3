/*
 * Moves the settings record between the store and memory, with the device defaults standing in
 * when nothing usable is stored.
 */
#include "settings/SettingsStorage.h"

#include "location/LocationManager.h"
#include "system/SettingsStore.h"

#include <QDebug>

namespace lumo {

std::optional<SettingsModel> SettingsStorage::loadSettings(SettingsStore& store, const QString& key) {
    const QVariant stored = store.value(key);
    // Only a key with no value ends here; a stored but empty value goes on to decode().
    if (!stored.isValid())
        return std::nullopt;
    const QByteArray data = stored.toByteArray();
    SettingsModel::DecodeReport report;
    auto settings = SettingsModel::decode(data, &report);
    for (const QString& problem : report.problems)
        qDebug().noquote() << "Settings:" << problem;
    // The copy holds the stored bytes as they were, under "StereoShooterSettings.unreadable" for
    // the usual key. A later damaged load replaces it.
    if (!report.problems.isEmpty())
        store.setValue(key + QLatin1String(kUnreadableCopySuffix), data);
    if (!settings)
        return std::nullopt;
    if (settings->locationOn && LocationManager(&store).authorizationStatus() == LocationAuthorizationStatus::denied)
        settings->locationOn = false;
    return settings;
}

void SettingsStorage::saveSettings(SettingsStore& store, const SettingsModel& settings, const QString& key) {
    store.setValue(key, settings.encode());
}

SettingsModel SettingsStorage::loadOrDefault(SettingsStore& store) {
    return loadSettings(store, QLatin1String(kSettingsKey)).value_or(SettingsModel::defaultSettings());
}

}  // namespace lumo
