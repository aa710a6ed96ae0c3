/*
 * Constructors put a test's state in place and destructors undo it: a machine identifier override,
 * and a settings store kept in a temporary folder.
 */
#include "capture/support/CaptureTestSupport.h"

#include "device/Device.h"
#include "system/SettingsStore.h"

namespace lumo::test {

ScopedMachineIdentifier::ScopedMachineIdentifier(const QString& identifier)
    : m_previous(Device::machineIdentifierOverride()) {
    Device::setMachineIdentifierOverride(identifier);
}

ScopedMachineIdentifier::~ScopedMachineIdentifier() {
    Device::setMachineIdentifierOverride(m_previous);
}

TemporarySettingsStore::TemporarySettingsStore()
    : m_store(std::make_unique<SettingsStore>(QString::fromStdString(m_folder.file("settings.ini")))) {}

// Defined here, where SettingsStore is a complete type, as the unique_ptr's deletion needs.
TemporarySettingsStore::~TemporarySettingsStore() = default;

}  // namespace lumo::test
