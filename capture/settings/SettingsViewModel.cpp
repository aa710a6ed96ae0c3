/*
 * Keeps one settings record in memory and in the store together: an assignment replaces the
 * record, saves it, then tells the listeners.
 */
#include "settings/SettingsViewModel.h"

#include "settings/SettingsStorage.h"
#include "system/SettingsStore.h"

namespace lumo {

SettingsViewModel& SettingsViewModel::shared() {
    static SettingsViewModel* holder = new SettingsViewModel(SettingsStore::shared());
    return *holder;
}

SettingsViewModel::SettingsViewModel(SettingsStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_settings(SettingsStorage::loadOrDefault(store)) {}

SettingsModel SettingsViewModel::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_settings;
}

void SettingsViewModel::setSettings(const SettingsModel& settings) {
    {
        std::lock_guard lock(m_mutex);
        m_settings = settings;
    }
    // The lock is released by now: a slot of settingsChanged() may call snapshot(), which takes
    // the same non-recursive mutex and would hang.
    save();
    emit settingsChanged();
}

void SettingsViewModel::update(const std::function<void(SettingsModel&)>& change) {
    // Works on a copy so that a snapshot() taken meanwhile never sees a half-made change.
    SettingsModel changed = m_settings;
    change(changed);
    setSettings(changed);
}

void SettingsViewModel::save() {
    SettingsStorage::saveSettings(m_store, m_settings, QLatin1String(SettingsStorage::kSettingsKey));
}

}  // namespace lumo
