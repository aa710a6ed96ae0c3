/*
 * Stands in for the system services with plain public fields: a test sets the answers before the
 * code under test asks, then reads what was recorded. Nothing reaches the real desktop, and each
 * object starts with its own defaults.
 */
#pragma once

#include "system/SystemServices.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace lumo::test {

// Services whose answers a test sets and whose calls it reads back. The
// clipboard stays inside the object.
class FakeSystemServices : public SystemServices {
public:
    bool canOpenUrl(const QUrl& url) const override { return openableSchemes.contains(url.scheme()); }
    bool openUrl(const QUrl& url) override {
        // Recorded before the answer is given, so refused attempts are listed too; openableSchemes
        // is not consulted here.
        opened << url;
        return openSucceeds;
    }
    void setClipboardText(const QString& text) override { clipboard = text; }
    // Shares the list with canOpenUrl, so removing "mailto" turns off both.
    bool canSendMail() const override { return openableSchemes.contains(QStringLiteral("mailto")); }
    bool isMultiCamSupported() const override { return multiCam; }
    QUrl settingsPageUrl() const override { return settingsPage; }
    bool usesSyntheticCamera() const override { return syntheticCamera; }
    void setUsesSyntheticCamera(bool on) override { syntheticCamera = on; }
    QString mailDraftFolder() const override { return draftFolder; }
    LocationAuthorizationStatus locationAuthorizationStatus() const override { return location; }
    // Only counts the request; the status stays as it was until the test changes `location`.
    void requestWhenInUseLocationAuthorization() override { ++locationRequests; }

    QStringList openableSchemes{QStringLiteral("https"), QStringLiteral("mailto"), QStringLiteral("app-settings")};
    bool openSucceeds = true;
    bool multiCam = true;
    QUrl settingsPage{QStringLiteral("app-settings:")};
    QString draftFolder;
    bool syntheticCamera = false;
    LocationAuthorizationStatus location = LocationAuthorizationStatus::notDetermined;

    QList<QUrl> opened;
    QString clipboard;
    int locationRequests = 0;
};

}  // namespace lumo::test
