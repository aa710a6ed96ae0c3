/*
 * Mirrors a flag into an inhibition held with the session's screen saver over D-Bus.
 * setIdleTimerDisabled() stores the flag first; inhibit() then sends an asynchronous request whose
 * reply brings a cookie, and release() hands that cookie back. The flag can change while a request
 * is pending, so the reply handler looks at it again.
 */
#include "system/IdleTimerInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace lumo {
namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

// The session's screen saver, or nothing when there is no bus or no such service.
bool screenSaverAvailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value();
}

}  // namespace

IdleTimerInhibitor& IdleTimerInhibitor::shared() {
    static IdleTimerInhibitor* inhibitor = new IdleTimerInhibitor(QCoreApplication::instance());
    return *inhibitor;
}

bool IdleTimerInhibitor::isIdleTimerDisabled() { return shared().m_disabled; }

void IdleTimerInhibitor::setIdleTimerDisabled(bool disabled) {
    IdleTimerInhibitor& self = shared();
    // An inhibition that failed is not retried by setting the flag again; the flag has to be
    // cleared and set once more.
    if (self.m_disabled == disabled)
        return;
    self.m_disabled = disabled;
    if (disabled)
        self.inhibit();
    else
        self.release();
}

void IdleTimerInhibitor::inhibit() {
    // At most one request or cookie is held at a time. After set, clear, set before the first
    // reply, the third step returns here and the first reply's cookie serves it.
    if (m_waiting || m_cookie != 0 || !screenSaverAvailable())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
    const QString application =
        QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Lumo") : QCoreApplication::applicationName();
    call << application << QStringLiteral("A conversion screen is shown");
    m_waiting = true;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        // Cleared before the error check, or one refused request would block every later one.
        m_waiting = false;
        const QDBusPendingReply<quint32> reply = *finished;
        if (reply.isError())
            return;
        m_cookie = reply.value();
        // Cleared while the answer was on its way.
        if (!m_disabled)
            release();
    });
}

void IdleTimerInhibitor::release() {
    if (m_cookie == 0)
        return;  // an answer still on its way is released when it comes
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("UnInhibit"));
    call << m_cookie;
    // Zeroed without awaiting an answer, so a repeated release() sends nothing and a new inhibit()
    // can start at once.
    m_cookie = 0;
    QDBusConnection::sessionBus().asyncCall(call);
}

}  // namespace lumo
