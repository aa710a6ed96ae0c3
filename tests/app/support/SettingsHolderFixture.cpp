/*
 * Sets up a settings holder in a fixed order: the machine identifier is forced, the store opened
 * and the optional record saved, and only then is the holder built over the store. A counter on
 * the store's change signal follows the settings key from there on. Destruction goes backwards and
 * restores the previous identifier override.
 */
#include "app/support/SettingsHolderFixture.h"

#include "device/Device.h"
#include "settings/SettingsStorage.h"

namespace lumo::test {

SettingsHolderFixture::SettingsHolderFixture(const QString& machineIdentifier,
                                             const std::optional<SettingsModel>& record)
    : m_previousIdentifier(Device::machineIdentifierOverride()) {
    Device::setMachineIdentifierOverride(machineIdentifier);
    m_store = std::make_unique<SettingsStore>(QString::fromStdString(m_folder.file("settings.ini")));
    if (record)
        SettingsStorage::saveSettings(*m_store, *record, QString::fromLatin1(SettingsStorage::kSettingsKey));
    m_holder = std::make_unique<SettingsViewModel>(*m_store);
    m_services.draftFolder = QString::fromStdString(m_folder.path().string());
    // Connected last, so that saving the initial record above is not counted.
    QObject::connect(m_store.get(), &SettingsStore::valueChanged, [this](const QString& key) {
        if (key == QLatin1String(SettingsStorage::kSettingsKey))
            ++m_writes;
    });
}

SettingsHolderFixture::~SettingsHolderFixture() {
    // The holder was built on a reference to the store, so it goes first.
    m_holder.reset();
    m_store.reset();
    Device::setMachineIdentifierOverride(m_previousIdentifier);
}

SettingsModel SettingsHolderFixture::storedRecord() const {
    return SettingsStorage::loadSettings(*m_store, QString::fromLatin1(SettingsStorage::kSettingsKey))
        .value_or(SettingsModel{});
}

}  // namespace lumo::test
