#pragma once

#include "PermissionsKit/Permission.h"

namespace lumo {

// Reading and adding to the application's own photo library: granted once the
// user grants it on the permission screen; the grant is kept in the settings
// (LinuxPermissionPlatform).
class PhotoLibraryPermission : public Permission {
public:
    PhotoLibraryPermission() = default;

    Kind kind() const override { return Kind::photoLibrary(); }
    Status status() const override;
    std::optional<QString> usageDescriptionKey() const override { return QStringLiteral("NSPhotoLibraryUsageDescription"); }
    void request(std::function<void()> completion) override;

    // Keys kept for the two access levels; nothing reads them.
    virtual QString fullAccessUsageDescriptionKey() const { return QStringLiteral("NSPhotoLibraryUsageDescription"); }
    virtual QString addOnlyUsageDescriptionKey() const { return QStringLiteral("NSPhotoLibraryAddUsageDescription"); }
};

}  // namespace lumo
