#pragma once

#include <QObject>

namespace lumo {

// Keeps the display awake while a screen asks for it, as a mobile
// application turns its idle timer off: the desktop session's screen saver
// (org.freedesktop.ScreenSaver on the session bus) is inhibited while the
// flag is set. Without a session bus or such a service only the flag
// changes. GUI thread only.
class IdleTimerInhibitor : public QObject {
    Q_OBJECT
public:
    static bool isIdleTimerDisabled();
    // Setting the flag again changes nothing; clearing it releases the
    // inhibition, also one still being granted.
    static void setIdleTimerDisabled(bool disabled);

private:
    explicit IdleTimerInhibitor(QObject* parent = nullptr) : QObject(parent) {}
    static IdleTimerInhibitor& shared();
    void inhibit();
    void release();

    bool m_disabled = false;
    bool m_waiting = false;  // an Inhibit call has no answer yet
    quint32 m_cookie = 0;    // the granted inhibition, 0 for none
};

}  // namespace lumo
