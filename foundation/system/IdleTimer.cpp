/*
 * Holds a screen saver inhibition over D-Bus while its owner wants the display kept on. The wish
 * (m_disabled) and the inhibition actually granted (m_cookie) are tracked separately, since the
 * service may be absent or refuse. A process-wide counter adds up the wishes of all live objects.
 */
#include "system/IdleTimer.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <atomic>

namespace lumo {

namespace {

QString reasonText() { return QStringLiteral("Converting media"); }

// Counts objects whose timer is turned off, whether or not an inhibition was granted.
std::atomic<int> disabledTimers{0};

}  // namespace

IdleTimer::IdleTimer() : m_applicationName(QCoreApplication::applicationName()) {}

IdleTimer::IdleTimer(const QDBusConnection& bus, QString applicationName)
    : m_bus(bus), m_applicationName(std::move(applicationName)) {
    if (m_applicationName.isEmpty())
        m_applicationName = QCoreApplication::applicationName();
}

QDBusConnection& IdleTimer::bus() {
    if (!m_bus)
        m_bus = QDBusConnection::sessionBus();
    return *m_bus;
}

IdleTimer::~IdleTimer() {
    // The counter follows the wish and release() follows the cookie, so both must be undone here.
    if (m_disabled)
        --disabledTimers;
    release();
}

bool IdleTimer::isAnyIdleTimerDisabled() { return disabledTimers.load() > 0; }

void IdleTimer::setIdleTimerDisabled(bool disabled) {
    // Without this early return a repeated call would count the same object twice.
    if (disabled == m_disabled)
        return;
    m_disabled = disabled;
    disabledTimers += disabled ? 1 : -1;
    if (disabled)
        inhibit();
    else
        release();
}

void IdleTimer::inhibit() {
    // The call to bus() also fills m_bus, which the lines below use directly.
    if (m_cookie || !bus().isConnected())
        return;
    QDBusConnectionInterface* names = m_bus->interface();
    if (!names || !names->isServiceRegistered(QString::fromLatin1(kService)).value())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kService), QStringLiteral("Inhibit"));
    call << m_applicationName << reasonText();
    const QDBusReply<uint> reply = m_bus->call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.isValid())
        m_cookie = reply.value();
    // A refusal or no answer: the display behaves as the desktop is set.
}

void IdleTimer::release() {
    if (!m_cookie)
        return;
    const uint cookie = *m_cookie;
    // Forgotten before the call, so a cookie is handed back at most once, even when the call
    // fails.
    m_cookie.reset();
    if (!m_bus->isConnected())  // a cookie means the bus was reached
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kService), QStringLiteral("UnInhibit"));
    call << cookie;
    m_bus->call(call, QDBus::Block, kCallTimeoutMs);  // a service gone meanwhile has nothing to release
}

}  // namespace lumo
