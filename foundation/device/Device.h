#pragma once

#include "device/DeviceModel.h"

#include <QString>

#include <optional>

namespace lumo {

// The running device: its machine identifier and its model in the device table.
// Nothing is cached; every call reads the identifier afresh.
//
// On a desktop the identifier is the kernel's machine name ("x86_64"). So that
// the per-model rules can be exercised there, an identifier can be forced: by
// setMachineIdentifierOverride (the application fills it from its settings) or,
// when that is not set, by the environment variable LUMO_MACHINE_IDENTIFIER.
class Device {
public:
    Device() = delete;

    static constexpr const char* kMachineIdentifierVariable = "LUMO_MACHINE_IDENTIFIER";

    // The machine identifier, e.g. "iPhone16,2": the override when one is set,
    // otherwise the machine field of uname. Empty when uname fails.
    static QString machineIdentifier();

    // The identifier uname reports, ignoring any override.
    static QString systemMachineIdentifier();

    // The model of machineIdentifier(); nothing for one the table does not know.
    static std::optional<DeviceModel> deviceModel();

    // The marketing name of deviceModel(), or the identifier itself when the
    // model is unknown.
    static QString deviceModelName();

    // Forces the identifier for this process (empty text or nothing clears it).
    // Takes precedence over the environment variable.
    static void setMachineIdentifierOverride(std::optional<QString> identifier);
    static std::optional<QString> machineIdentifierOverride();
};

}  // namespace lumo
