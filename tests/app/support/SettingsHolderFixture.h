#pragma once

#include "settings/SettingsViewModel.h"
#include "app/support/FakeSystemServices.h"
#include "support/TemporaryDirectory.h"
#include "system/SettingsStore.h"

#include <QString>

#include <memory>
#include <optional>

namespace lumo::test {

// A settings holder over a store in a temporary folder, on a forced device
// model, counting the writes of the settings record.
class SettingsHolderFixture {
public:
    // `record` is stored before the holder reads it; nothing stores no record.
    explicit SettingsHolderFixture(const QString& machineIdentifier,
                                   const std::optional<SettingsModel>& record = std::nullopt);
    ~SettingsHolderFixture();

    SettingsStore& store() { return *m_store; }
    SettingsViewModel& holder() { return *m_holder; }
    FakeSystemServices& services() { return m_services; }
    const TemporaryDirectory& folder() const { return m_folder; }
    // Writes of "StereoShooterSettings" since the holder was made (or the last reset).
    int recordWrites() const { return m_writes; }
    void resetWrites() { m_writes = 0; }
    // The record as stored.
    SettingsModel storedRecord() const;

private:
    std::optional<QString> m_previousIdentifier;
    TemporaryDirectory m_folder;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<SettingsViewModel> m_holder;
    FakeSystemServices m_services;
    int m_writes = 0;
};

}  // namespace lumo::test
