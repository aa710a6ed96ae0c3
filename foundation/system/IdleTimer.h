#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

namespace lumo {

// Keeps the display from dimming or locking while a screen asks for it. On a
// desktop that offers the freedesktop screen saver service on the session
// bus, turning the idle timer off takes an inhibition there and turning it
// on again releases it; without the bus or the service nothing happens and
// the display behaves as configured. The timer is on again when the object
// goes. GUI thread only; every bus call is short and bounded.
class IdleTimer {
public:
    static constexpr const char* kService = "org.freedesktop.ScreenSaver";
    static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
    static constexpr int kCallTimeoutMs = 1000;

    // On the session bus, which is reached only once the timer is first
    // turned off: making one costs nothing.
    IdleTimer();
    explicit IdleTimer(const QDBusConnection& bus, QString applicationName = QString());
    ~IdleTimer();
    IdleTimer(const IdleTimer&) = delete;
    IdleTimer& operator=(const IdleTimer&) = delete;

    // True: the display stays on (an inhibition is taken when the desktop
    // offers one); false: it may dim and lock again. Repeating a state
    // changes nothing.
    void setIdleTimerDisabled(bool disabled);
    bool isIdleTimerDisabled() const { return m_disabled; }
    // Whether any idle timer of the process is off right now: the state a
    // phone keeps application-wide.
    static bool isAnyIdleTimerDisabled();
    // Whether the screen saver service holds an inhibition of ours.
    bool isInhibiting() const { return m_cookie.has_value(); }

private:
    QDBusConnection& bus();
    void inhibit();
    void release();

    std::optional<QDBusConnection> m_bus;
    QString m_applicationName;
    bool m_disabled = false;
    std::optional<uint> m_cookie;
};

}  // namespace lumo
