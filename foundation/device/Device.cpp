/*
 * Finds the machine identifier by asking three sources in turn, the forced override, the
 * environment variable and uname, and looks the result up in the device table. The override is
 * process-wide state behind a mutex, and readers get a copy of it.
 */
#include "device/Device.h"

#include <QtGlobal>

#include <sys/utsname.h>

#include <cstring>
#include <mutex>

namespace lumo {
namespace {

// Function-local statics are built on first use, so the lock and the slot also work during the
// start-up of other static objects.
std::mutex& overrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<QString>& overrideSlot() {
    static std::optional<QString> identifier;
    return identifier;
}

}  // namespace

QString Device::systemMachineIdentifier() {
    struct utsname record;
    std::memset(&record, 0, sizeof record);
    // A failing call leaves the record zeroed and gives an empty identifier.
    (void)uname(&record);
    QString identifier;
    for (const char byte : record.machine) {
        // Zero bytes are skipped and the loop is bounded by the array, so the field needs no
        // terminator: "x86_64" followed by zeros gives six characters.
        if (byte != '\0') {
            // Each byte becomes the character with that code (Latin-1 above 0x7f).
            identifier.append(QChar(static_cast<unsigned char>(byte)));
        }
    }
    return identifier;
}

QString Device::machineIdentifier() {
    // Fetched once, so the value tested is the value returned even if another thread clears the
    // override in between.
    if (auto forced = machineIdentifierOverride()) {
        return *forced;
    }
    const QString fromEnvironment = qEnvironmentVariable(kMachineIdentifierVariable);
    // A variable that is set but empty counts as not set.
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    return systemMachineIdentifier();
}

std::optional<DeviceModel> Device::deviceModel() {
    return deviceModelWithRawValue(machineIdentifier());
}

QString Device::deviceModelName() {
    // Read once, so the lookup and the fallback use the same identifier even when the override
    // changes meanwhile.
    const QString identifier = machineIdentifier();
    if (const auto model = deviceModelWithRawValue(identifier)) {
        return marketingName(*model);
    }
    return identifier;
}

void Device::setMachineIdentifierOverride(std::optional<QString> identifier) {
    std::lock_guard lock(overrideMutex());
    // Empty text is stored as nothing, so a present override is never empty and
    // machineIdentifier() need not check for that.
    if (identifier && identifier->isEmpty()) {
        identifier.reset();
    }
    overrideSlot() = std::move(identifier);
}

std::optional<QString> Device::machineIdentifierOverride() {
    std::lock_guard lock(overrideMutex());
    return overrideSlot();
}

}  // namespace lumo
