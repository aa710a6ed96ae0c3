/*
 * Answers the settings screens from the Linux desktop: xdg-mime says whether a scheme has a
 * handler, and Qt opens addresses and holds the clipboard. Camera and location choices are not
 * cached here; each call asks the permission platform or a short-lived LocationManager over the
 * same store pointer.
 */
#include "system/DesktopSystemServices.h"

#include "PermissionsKit/LinuxPermissionPlatform.h"
#include "location/LocationManager.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace lumo {
namespace {

// The desktop file registered for the scheme, or empty.
QString schemeHandler(const QString& scheme) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    // These waits block the caller: up to 2 s to start, 2 s to finish and 0.5 s after a kill.
    if (!query.waitForStarted(2000))
        return {};
    if (!query.waitForFinished(2000)) {
        // The process is killed and waited for here, so that it is not still running when the
        // QProcess is destroyed.
        query.kill();
        query.waitForFinished(500);
        return {};
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return {};
    // The answer ends in a newline; trimming it makes "no handler" an empty string, which
    // canOpenUrl tests for.
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

}  // namespace

DesktopSystemServices::DesktopSystemServices(SettingsStore* store) : m_store(store) {}

bool DesktopSystemServices::canOpenUrl(const QUrl& url) const {
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    // Local files skip the handler lookup; whether the file exists is not checked.
    if (url.isLocalFile())
        return true;
    return !schemeHandler(url.scheme()).isEmpty();
}

bool DesktopSystemServices::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

void DesktopSystemServices::setClipboardText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

bool DesktopSystemServices::canSendMail() const {
    // Only the scheme is looked up, so the address needs no recipient.
    return canOpenUrl(QUrl(QStringLiteral("mailto:")));
}

bool DesktopSystemServices::usesSyntheticCamera() const {
    // The cast gives null for any other platform, and the answer is then false.
    const auto* desktop = dynamic_cast<const LinuxPermissionPlatform*>(&PermissionPlatform::shared());
    return desktop && desktop->isSyntheticCameraAllowed();
}

void DesktopSystemServices::setUsesSyntheticCamera(bool on) {
    if (auto* desktop = dynamic_cast<LinuxPermissionPlatform*>(&PermissionPlatform::shared()))
        desktop->setSyntheticCameraAllowed(on);
}

QString DesktopSystemServices::mailDraftFolder() const {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return documents;
}

LocationAuthorizationStatus DesktopSystemServices::locationAuthorizationStatus() const {
    return LocationManager(m_store).authorizationStatus();
}

void DesktopSystemServices::requestWhenInUseLocationAuthorization() {
    LocationManager manager(m_store);
    // Only an undecided state changes, so an earlier refusal stays in force.
    if (manager.authorizationStatus() == LocationAuthorizationStatus::notDetermined)
        manager.setAuthorizationStatus(LocationAuthorizationStatus::authorizedWhenInUse);
}

SystemServices& DesktopSystemServices::shared() {
    // Built on the first call, with a null store pointer.
    static DesktopSystemServices services;
    return services;
}

}  // namespace lumo
