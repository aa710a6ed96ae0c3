#pragma once

#include "settings/SettingsModel.h"

#include <QObject>

#include <functional>
#include <mutex>

namespace lumo {

class SettingsStore;

// The process's holder of the settings record. It reads the record once, at
// creation (the defaults when none is stored; nothing is written then), and
// saves the whole record on every assignment, one store write each. Used on
// the GUI thread; other threads take a snapshot().
class SettingsViewModel : public QObject {
    Q_OBJECT
public:
    // The one holder over the shared store, made on first use.
    static SettingsViewModel& shared();

    explicit SettingsViewModel(SettingsStore& store, QObject* parent = nullptr);

    const SettingsModel& settings() const { return m_settings; }
    // A copy of the record, for worker threads (the GUI thread may replace
    // the record meanwhile).
    SettingsModel snapshot() const;
    // Stores the record and saves it.
    void setSettings(const SettingsModel& settings);
    // One assignment through the holder: changes a copy, stores and saves it.
    void update(const std::function<void(SettingsModel&)>& change);
    // Saves the record as it is (settings screens, termination).
    void save();

signals:
    void settingsChanged();

private:
    SettingsStore& m_store;
    mutable std::mutex m_mutex;  // guards writes of m_settings and snapshot()
    SettingsModel m_settings;
};

}  // namespace lumo
