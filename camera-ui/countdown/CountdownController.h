#pragma once

#include "metrics/DeviceOrientation.h"
#include "timing/Clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace lumo {

// The self-timer's count: shown as N, N - 1, ..., 1, then a blank for one
// more second, and completed on tick N + 1. One tick a second from the clock
// (the GUI event loop unless one is given). Going to the background stops the
// count and cancels it; stop() and destruction end it without a word.
class CountdownController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int initialCount READ initialCount WRITE setInitialCount NOTIFY initialCountChanged)
    Q_PROPERTY(int currentCount READ currentCount NOTIFY currentCountChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentCountChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    explicit CountdownController(QObject* parent = nullptr);
    // `clock` is not owned and must outlive the controller.
    explicit CountdownController(Clock& clock, QObject* parent = nullptr);
    ~CountdownController() override;

    int initialCount() const { return m_initialCount; }
    void setInitialCount(int count);
    int currentCount() const { return m_currentCount; }
    // The number, or a single blank at 0.
    QString text() const;
    bool running() const { return m_timer != Clock::kNoTimer; }

    // On appearing: back to the initial count, first tick a second later.
    Q_INVOKABLE void start();
    // On disappearing: no further tick, no callback.
    Q_INVOKABLE void stop();
    // The application went to the background: stop, then cancelled().
    Q_INVOKABLE void enterBackground();

    // The starting count for a timer setting: off 0, 3 s 3, 10 s 10.
    static int initialCount(int timerIndex);
    // How the count is turned: 0 on a tablet; in the awkward mode the
    // running device's lens angle (90 minus it for the inverted diagonal
    // pairs); otherwise the control angle of `orientation`.
    static double rotationDegrees(bool iPad, bool isAwkwardMode, DeviceOrientation orientation);

signals:
    void initialCountChanged();
    void currentCountChanged();
    void runningChanged();
    void completed();
    void cancelled();

private:
    void tick();

    std::unique_ptr<Clock> m_ownClock;
    Clock* m_clock;
    int m_initialCount = 0;
    int m_currentCount = 0;
    Clock::TimerId m_timer = Clock::kNoTimer;
};

}  // namespace lumo
