#pragma once

#include "PermissionsKit/PermissionPlatform.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace lumo {

class SettingsStore;

// Permissions on a Linux desktop, where no system prompt exists:
// - camera: authorized when the synthetic stereo camera is selected (settings
//   key kSyntheticCameraKey), or when a capture device is present and one of
//   them opens; a present device that refuses access reads as denied; no
//   device at all reads as restricted (nothing to grant here; the settings
//   page is where another camera is chosen);
// - microphone: granted when the cameras the camera screen runs on bring
//   their own sound (the synthetic stereo camera does), otherwise when an
//   audio input is present; else denied;
// - photo library: the application's own library. Not determined until the
//   user grants it on the permission screen (the request stores the grant in
//   the settings, key kPhotoLibraryKey); setPhotoLibraryAccess() lets the
//   settings screen grant or revoke it.
// The settings page is the application's own settings screen, reached through
// the handler the application installs.
class LinuxPermissionPlatform : public PermissionPlatform {
    Q_OBJECT
public:
    static constexpr const char* kPhotoLibraryKey = "permissions/photoLibrary";
    static constexpr const char* kSyntheticCameraKey = "camera/syntheticStereoCamera";

    // What the platform asks of the machine; the defaults use Qt Multimedia
    // and open(2).
    struct Devices {
        std::function<QStringList()> videoInputIds;
        std::function<bool(const QString& id)> canOpenVideoInput;
        std::function<int()> audioInputCount;
        // Whether the capture backend records sound of its own instead of
        // the machine's inputs; none: it does not.
        std::function<bool()> captureSuppliesSound;
    };
    static Devices systemDevices();

    // Uses the shared settings store and the system's devices unless given.
    explicit LinuxPermissionPlatform(SettingsStore* store = nullptr, Devices devices = systemDevices());

    int cameraAuthorizationStatus() const override;
    void requestCameraAccess(std::function<void(bool granted)> handler) override;
    int photoLibraryAuthorizationStatus() const override;
    void requestPhotoLibraryAuthorization(std::function<void(int state)> handler) override;
    int recordPermission() const override;
    void requestRecordPermission(std::function<void(bool granted)> handler) override;

    bool canOpenSettingsPage() const override { return static_cast<bool>(m_settingsPageHandler); }
    void openSettingsPage() override;

    // The application's settings screen; without a handler the settings page
    // cannot be opened.
    void setSettingsPageHandler(std::function<void()> handler) { m_settingsPageHandler = std::move(handler); }
    // The capture side's answer to Devices::captureSuppliesSound.
    void setCaptureSuppliesSound(std::function<bool()> answer) { m_devices.captureSuppliesSound = std::move(answer); }
    // Whether the synthetic stereo camera is allowed (kSyntheticCameraKey).
    bool isSyntheticCameraAllowed() const;
    // Allows the synthetic stereo camera or asks for real cameras instead.
    void setSyntheticCameraAllowed(bool allowed);
    // Grants or revokes the application's photo library.
    void setPhotoLibraryAccess(bool granted);

private:
    SettingsStore& store() const;

    SettingsStore* m_store;
    Devices m_devices;
    std::function<void()> m_settingsPageHandler;
};

}  // namespace lumo
