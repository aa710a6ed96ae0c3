#pragma once

#include "PermissionsKit/Permission.h"

namespace lumo {

// Recording from an audio input: granted when an audio input is present
// (LinuxPermissionPlatform).
class MicrophonePermission : public Permission {
public:
    MicrophonePermission() = default;

    Kind kind() const override { return Kind::microphone(); }
    Status status() const override;
    std::optional<QString> usageDescriptionKey() const override { return QStringLiteral("NSMicrophoneUsageDescription"); }
    void request(std::function<void()> completion) override;
};

}  // namespace lumo
