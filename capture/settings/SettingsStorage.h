#pragma once

#include "settings/SettingsModel.h"

#include <QString>

#include <optional>

namespace lumo {

class SettingsStore;

// Reading and writing the settings record in the user defaults.
class SettingsStorage {
public:
    SettingsStorage() = delete;

    static constexpr const char* kSettingsKey = "StereoShooterSettings";
    // Where a stored record that could not be read whole is kept, so that the
    // next save does not lose what it held.
    static constexpr const char* kUnreadableCopySuffix = ".unreadable";

    // The record under `key`; nothing when none is stored or the stored data
    // is not a JSON object. Each member that cannot be read is logged and
    // takes its fallback; a damaged blob is copied under key + suffix. A
    // record asking for location while location use is denied loads with
    // location off (the stored data is not rewritten).
    static std::optional<SettingsModel> loadSettings(SettingsStore& store, const QString& key);
    // Stores the record under `key`, replacing any earlier value.
    static void saveSettings(SettingsStore& store, const SettingsModel& settings, const QString& key);
    // The stored record, or the defaults.
    static SettingsModel loadOrDefault(SettingsStore& store);
};

}  // namespace lumo
