#pragma once

#include "timing/Clock.h"

#include <QObject>

#include <map>

class QTimer;

namespace lumo {

// A clock on the Qt event loop of the thread the clock lives in (the GUI
// thread for the capture inputs): each timer is a QTimer of its own.
class EventLoopClock : public QObject, public Clock {
    Q_OBJECT
public:
    explicit EventLoopClock(QObject* parent = nullptr);
    ~EventLoopClock() override;

    std::chrono::milliseconds now() const override;
    TimerId scheduleAfter(std::chrono::milliseconds delay, Callback callback) override;
    TimerId scheduleRepeating(std::chrono::milliseconds interval, Callback callback) override;
    void cancel(TimerId timer) override;

private:
    TimerId schedule(std::chrono::milliseconds interval, bool repeating, Callback callback);

    TimerId m_nextId = 1;
    std::map<TimerId, QTimer*> m_timers;
};

}  // namespace lumo
