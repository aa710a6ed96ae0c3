/*
 * Counts down on a repeating one-second timer and signals completion or cancellation. The timer id
 * doubles as the running state, so each path that ends the count goes through stop(), which
 * cancels the timer and resets the id.
 */
#include "countdown/CountdownController.h"

#include "compatibility/CameraCompatibility.h"
#include "shared/ControlAngle.h"
#include "timing/EventLoopClock.h"

#include <QGuiApplication>

#include <array>

namespace lumo {

CountdownController::CountdownController(QObject* parent)
    : QObject(parent), m_ownClock(std::make_unique<EventLoopClock>()), m_clock(m_ownClock.get()) {
    // The scene goes to the background when the application is hidden or suspended.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Connected only with the controller's own clock; with a given clock, enterBackground()
        // has to be called from outside.
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
                enterBackground();
        });
    }
}

CountdownController::CountdownController(Clock& clock, QObject* parent) : QObject(parent), m_clock(&clock) {}

CountdownController::~CountdownController() {
    // The scheduled callback captures `this`, so it must not outlive the controller.
    if (m_timer != Clock::kNoTimer)
        m_clock->cancel(m_timer);
}

void CountdownController::setInitialCount(int count) {
    count = std::max(count, 0);
    if (m_initialCount == count)
        return;
    m_initialCount = count;
    emit initialCountChanged();
    // A running count is left alone; the new value applies from the next start().
    if (!running() && m_currentCount != count) {
        m_currentCount = count;
        emit currentCountChanged();
    }
}

QString CountdownController::text() const {
    return m_currentCount != 0 ? QString::number(m_currentCount) : QStringLiteral(" ");
}

void CountdownController::start() {
    // Cancels a count under way, so a restart never leaves two timers ticking.
    stop();
    m_currentCount = m_initialCount;
    emit currentCountChanged();
    m_timer = m_clock->scheduleRepeating(std::chrono::seconds(1), [this] { tick(); });
    emit runningChanged();
}

void CountdownController::stop() {
    if (m_timer == Clock::kNoTimer)
        return;
    m_clock->cancel(m_timer);
    m_timer = Clock::kNoTimer;
    emit runningChanged();
}

void CountdownController::enterBackground() {
    if (!running())
        return;
    stop();
    emit cancelled();
}

void CountdownController::tick() {
    // From 3, the ticks show 2, 1 and 0, and the fourth completes; from 0, the first does.
    // Stopping before the signal lets a handler start a new count.
    if (m_currentCount < 1) {
        stop();
        emit completed();
        return;
    }
    --m_currentCount;
    emit currentCountChanged();
}

int CountdownController::initialCount(int timerIndex) {
    static const std::array<int, 3> counts{0, 3, 10};
    // Indexes outside 0 to 2 count as off.
    return timerIndex >= 0 && timerIndex < 3 ? counts[static_cast<size_t>(timerIndex)] : 0;
}

double CountdownController::rotationDegrees(bool iPad, bool isAwkwardMode, DeviceOrientation orientation) {
    if (iPad)
        return 0;
    if (isAwkwardMode) {
        const double lensAngle = CameraCompatibility::lensAngleDegree();
        return CameraCompatibility::hasInvertedDiagonalPair() ? 90 - lensAngle : lensAngle;
    }
    return ControlAngle::degrees(orientation);
}

}  // namespace lumo
