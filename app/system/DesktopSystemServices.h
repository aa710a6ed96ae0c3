#pragma once

#include "system/SystemServices.h"

namespace lumo {

class SettingsStore;

// The services on a Linux desktop: addresses go through QDesktopServices, a
// scheme counts as openable when xdg-mime names a handler for it, the
// clipboard is the application's. The synthetic stereo camera stands in for
// the two back cameras, so several cameras at once are supported. The location
// decision is the one LocationManager keeps; with no system prompt on a
// desktop, asking grants use while the application is in use.
class DesktopSystemServices : public SystemServices {
public:
    // Reads the location decision from `store` (the shared store when null).
    explicit DesktopSystemServices(SettingsStore* store = nullptr);

    bool canOpenUrl(const QUrl& url) const override;
    bool openUrl(const QUrl& url) override;
    void setClipboardText(const QString& text) override;
    bool canSendMail() const override;
    bool isMultiCamSupported() const override { return true; }
    QUrl settingsPageUrl() const override { return {}; }
    // The permission platform's choice when it is the desktop's; otherwise
    // never the synthetic camera, and nothing to change.
    bool usesSyntheticCamera() const override;
    void setUsesSyntheticCamera(bool on) override;
    QString mailDraftFolder() const override;
    LocationAuthorizationStatus locationAuthorizationStatus() const override;
    void requestWhenInUseLocationAuthorization() override;

    // The process's services.
    static SystemServices& shared();

private:
    SettingsStore* m_store;
};

}  // namespace lumo
