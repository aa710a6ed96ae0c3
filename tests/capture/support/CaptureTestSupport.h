#pragma once

#include "support/TemporaryDirectory.h"

#include <QString>

#include <memory>
#include <optional>

namespace lumo {
class SettingsStore;
}

namespace lumo::test {

// Forces the machine identifier (and with it the device model and idiom)
// for one scope, and puts the previous one back after.
class ScopedMachineIdentifier {
public:
    explicit ScopedMachineIdentifier(const QString& identifier);
    ~ScopedMachineIdentifier();

private:
    std::optional<QString> m_previous;
};

// A settings store in a temporary folder, removed with it.
class TemporarySettingsStore {
public:
    TemporarySettingsStore();
    ~TemporarySettingsStore();
    SettingsStore& store() { return *m_store; }

private:
    TemporaryDirectory m_folder;
    std::unique_ptr<SettingsStore> m_store;
};

}  // namespace lumo::test
