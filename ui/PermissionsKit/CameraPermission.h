#pragma once

#include "PermissionsKit/Permission.h"

namespace lumo {

// Access to a capture device: granted when a camera is present and can be
// opened, or when the synthetic stereo camera is selected (LinuxPermissionPlatform).
class CameraPermission : public Permission {
public:
    CameraPermission() = default;

    Kind kind() const override { return Kind::camera(); }
    Status status() const override;
    std::optional<QString> usageDescriptionKey() const override { return QStringLiteral("NSCameraUsageDescription"); }
    void request(std::function<void()> completion) override;
};

}  // namespace lumo
