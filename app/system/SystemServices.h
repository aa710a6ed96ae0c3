#pragma once

#include "location/LocationAuthorizationStatus.h"

#include <QString>
#include <QUrl>

namespace lumo {

// What the settings screens ask of the desktop: opening addresses, the
// clipboard, mail, the capture hardware and the location decision. The
// application uses DesktopSystemServices; tests give their own.
class SystemServices {
public:
    virtual ~SystemServices() = default;

    // Whether some program is registered for the address's scheme.
    virtual bool canOpenUrl(const QUrl& url) const = 0;
    // Hands the address over; false when the desktop refused it.
    virtual bool openUrl(const QUrl& url) = 0;
    virtual void setClipboardText(const QString& text) = 0;
    // A mail program handles "mailto:" addresses.
    virtual bool canSendMail() const = 0;
    // Two back cameras can record at once.
    virtual bool isMultiCamSupported() const = 0;
    // The application's own page of the system settings; empty when there is none.
    virtual QUrl settingsPageUrl() const = 0;
    // The synthetic stereo camera stands in for real cameras.
    virtual bool usesSyntheticCamera() const = 0;
    virtual void setUsesSyntheticCamera(bool on) = 0;
    // Where mail drafts go when no mail program is registered.
    virtual QString mailDraftFolder() const = 0;

    virtual LocationAuthorizationStatus locationAuthorizationStatus() const = 0;
    virtual void requestWhenInUseLocationAuthorization() = 0;

    // Hands the address to the program registered for it. Empty when it was
    // handed over; otherwise what the window shows instead (naming the
    // address, so the user can open it by other means).
    QString openAddress(const QUrl& url);
};

}  // namespace lumo
