/*
 * Turns reported volume changes into up and down events and, when asked, writes the volume back
 * afterwards. Starting takes a restore point from the source, then observes it; each report passes
 * a chain of filters in observeVolumeChange() before a block runs. The restore goes through timers
 * on the clock, so its own change comes back later as another report and must be recognised there.
 * The restore point and the adjusting flag are what the filters and the timers share.
 */
#include "volume/VolumeButtonHandler.h"

#include "system/NotificationCenter.h"
#include "text/ConsoleLine.h"
#include "timing/EventLoopClock.h"
#include "volume/KeyVolumeSource.h"
#include "volume/PulseVolumeSource.h"
#include "volume/VolumeSource.h"

#include <QGuiApplication>

#include <cmath>

namespace lumo {

VolumeButtonHandler::VolumeButtonHandler(std::shared_ptr<VolumeSource> source, std::shared_ptr<Clock> clock,
                                         QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_clock(std::move(clock)) {}

VolumeButtonHandler::~VolumeButtonHandler() {
    // Timer callbacks hold a bare `this`, and the shared clock may outlive the handler, so both
    // the delayed set-up and the tracked restore steps have to be cancelled here.
    stopHandler();
    for (const Clock::TimerId timer : m_pendingTimers)
        m_clock->cancel(timer);
}

namespace {

// The sound server's volume where one answers, otherwise the keys alone.
std::shared_ptr<VolumeSource> systemVolumeSource() {
    if (std::shared_ptr<PulseVolumeSource> pulse = PulseVolumeSource::connect())
        return pulse;
    return std::make_shared<KeyVolumeSource>();
}

}  // namespace

VolumeButtonHandler& VolumeButtonHandler::shared() {
    // Kept until the process ends.
    static VolumeButtonHandler* handler =
        new VolumeButtonHandler(systemVolumeSource(), std::make_shared<EventLoopClock>());
    return *handler;
}

std::unique_ptr<VolumeButtonHandler> VolumeButtonHandler::make(Block upBlock, Block downBlock) {
    // The handler comes back unstarted: no volume change reaches the blocks until startHandler()
    // or setupSession() is called.
    auto handler = std::make_unique<VolumeButtonHandler>(systemVolumeSource(), std::make_shared<EventLoopClock>());
    handler->setUpBlock(std::move(upBlock));
    handler->setDownBlock(std::move(downBlock));
    return handler;
}

void VolumeButtonHandler::startHandler(bool disableSystemVolumeHandler) {
    setupSession();
    // Assigned even when the session is already running, so a repeated start can switch restoring
    // on or off without a stop.
    m_disableSystemVolumeHandler = disableSystemVolumeHandler;
    // Set up once more a second later. A stop within that second cancels it,
    // so a stopped handler stays stopped.
    m_clock->cancel(m_delayedSetup);
    m_delayedSetup = m_clock->scheduleAfter(kDelayedSetupDelay, [this] {
        // Cleared as the timer fires, since hasPendingSetup() reads this id.
        m_delayedSetup = Clock::kNoTimer;
        setupSession();
    });
}

void VolumeButtonHandler::setupSession() {
    if (m_isStarted)
        return;
    m_isStarted = true;
    // Must precede setInitialVolume(), which returns early without it and would leave the restore
    // point at 0. It stays set after a stop.
    m_hasSession = true;
    // Read before observing begins, so the first report already has a restore point to be compared
    // with.
    setInitialVolume();
    // There is no audio category to set or session to activate here, so
    // nothing can fail ("Error setupSession: ").

    m_source->startObserving([this](float newVolume, float oldVolume) { observeVolumeChange(newVolume, oldVolume); });

    m_registrations = std::make_unique<QObject>();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(QLatin1String(kAudioSessionInterruptionNotification), m_registrations.get(),
                       [this](const QVariant& object) { audioSessionInterrupedWithNotification(object.toMap()); });
    for (const char* name : {kApplicationWillResignActiveNotification, kApplicationDidBecomeActiveNotification}) {
        const QString notificationName = QLatin1String(name);
        center.addObserver(notificationName, m_registrations.get(), [this, notificationName](const QVariant&) {
            applicationDidChangeActiveWithNotification(notificationName);
        });
    }
    // The cast gives null when there is no GUI application; activity then changes only through the
    // notifications above.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, m_registrations.get(),
                [this](Qt::ApplicationState state) {
                    // Every state but ApplicationActive, so inactive, hidden and suspended alike,
                    // counts as resigning.
                    applicationDidChangeActiveWithNotification(QLatin1String(
                        state == Qt::ApplicationActive ? kApplicationDidBecomeActiveNotification
                                                       : kApplicationWillResignActiveNotification));
                });
    }
}

void VolumeButtonHandler::stopHandler() {
    m_clock->cancel(m_delayedSetup);
    m_delayedSetup = Clock::kNoTimer;
    if (!m_isStarted)
        return;
    // Restore steps already scheduled are left to run, so a press just before the stop still gets
    // its volume put back.
    m_isStarted = false;
    m_source->stopObserving();
    m_registrations.reset();
}

void VolumeButtonHandler::setInitialVolume() {
    if (!m_hasSession)
        return;
    // A volume of 0.5 is kept as it is. A volume of 1 becomes a restore point of 0.99999 and 0
    // becomes 0.05; in both cases the new value is also written to the source, with the flag
    // raised so that the resulting report is not taken for a press.
    m_initialVolume = static_cast<double>(m_source->outputVolume());
    if (m_initialVolume > static_cast<double>(kMaximumInitialVolume)) {
        m_initialVolume = kMaximumInitialVolume;
        m_isAdjustingInitialVolume = true;
        setSystemVolume(kMaximumInitialVolume);
    } else if (m_initialVolume < static_cast<double>(kMinimumInitialVolume)) {
        m_initialVolume = kMinimumInitialVolume;
        m_isAdjustingInitialVolume = true;
        setSystemVolume(kMinimumInitialVolume);
    }
    m_currentVolume = static_cast<float>(m_initialVolume);
}

void VolumeButtonHandler::setSystemVolume(double volume) {
    if (!m_source->canSetOutputVolume())
        return;
    const float value = static_cast<float>(volume);
    // The write happens after 10 ms and the flag drops 10 ms after that. The second wait leaves
    // time for a queued report of the write to arrive while the flag is still up.
    scheduleTracked(kRestoreStepDelay, [this, value] {
        m_source->setOutputVolume(value);
        scheduleTracked(kRestoreStepDelay, [this] { m_isAdjustingInitialVolume = false; });
    });
}

Clock::TimerId VolumeButtonHandler::scheduleTracked(std::chrono::milliseconds delay, Clock::Callback callback) {
    // The callback needs its own id, which is known only once scheduleAfter() returns, so the two
    // share it through a pointer. This relies on the clock never running a callback inside the
    // schedule call: the id is filled in and inserted before it can be erased.
    auto id = std::make_shared<Clock::TimerId>(Clock::kNoTimer);
    *id = m_clock->scheduleAfter(delay, [this, id, callback = std::move(callback)] {
        m_pendingTimers.erase(*id);
        callback();
    });
    m_pendingTimers.insert(*id);
    return *id;
}

void VolumeButtonHandler::applicationDidChangeActiveWithNotification(const QString& notificationName) {
    // Any name other than the did-become-active one makes the handler inactive.
    m_appIsActive = notificationName == QLatin1String(kApplicationDidBecomeActiveNotification);
    // The volume may have been changed elsewhere in the meantime, so the present level becomes the
    // new restore point instead of the old one being forced back.
    if (m_appIsActive && m_isStarted)
        setInitialVolume();
}

void VolumeButtonHandler::audioSessionInterrupedWithNotification(const QVariantMap& userInfo) {
    const QVariant type = userInfo.value(QLatin1String(kInterruptionTypeKey));
    // A missing key gives an invalid QVariant and ends here, as does a signed int: the value must
    // be stored as an unsigned type. Interruptions are only logged and leave the handler's state
    // alone.
    if (type.typeId() != QMetaType::UInt && type.typeId() != QMetaType::ULongLong)
        return;
    switch (type.toULongLong()) {
    case 1: consoleLine(QStringLiteral("\"Audio Session Interruption case started\"")); break;
    case 0:
        // Nothing to reactivate here, so no "Error: " line can follow.
        consoleLine(QStringLiteral("Audio Session interruption case ended"));
        break;
    default: consoleLine(QStringLiteral("Audio Session Interruption Notification case default")); break;
    }
}

void VolumeButtonHandler::observeVolumeChange(float newVolume, float oldVolume) {
    // Checked ahead of the activity test, so a report of 0 to 0 triggers a restore even while the
    // application is inactive, and never an event.
    if (newVolume == 0 && oldVolume == 0) {
        setSystemVolume(m_initialVolume);
        return;
    }
    if (!m_appIsActive)
        return;
    // The handler's own restore.
    if (m_disableSystemVolumeHandler && newVolume == static_cast<float>(m_initialVolume))
        return;
    // Swallows a single report after a clamp and lowers the flag at once, so a press that follows
    // is counted without waiting for the timer.
    if (m_isAdjustingInitialVolume) {
        m_isAdjustingInitialVolume = false;
        return;
    }
    // These are the exact values the clamp writes, so its report is dropped even if it comes after
    // the flag was lowered. The ends of the scale, 0 and 1, differ from them and go on.
    if (newVolume == kMaximumInitialVolume || newVolume == kMinimumInitialVolume)
        return;

    const float difference = std::fabs(newVolume - oldVolume);
    consoleLine(QString::asprintf("Old Vol:%f New Vol:%f Difference = %f", oldVolume, newVolume, difference));

    if (m_exactJumpsOnly) {
        // A clamped restore point makes short steps normal: up from 0.99999 to 1 is a jump of
        // 0.00001, and down from 0.05 to 0 is one of 0.05. Both are under 0.062 but end at the
        // scale's limit, so they count as presses.
        if (difference < kMinimumExactJump && (newVolume == 0 || newVolume == 1)) {
            consoleLine(QString::asprintf("Using a non-standard Jump of %f (%f-%f) which is less than the .0625 "
                                          "because a press of the volume button resulted in hitting min or max volume",
                                          difference, oldVolume, newVolume));
        } else if (difference > kMaximumExactJump || difference < kMinimumExactJump) {
            consoleLine(QString::asprintf("Ignoring non-standard Jump of %f (%f-%f), which is not the .0625 a press "
                                          "of the actually volume button would have resulted in.",
                                          difference, oldVolume, newVolume));
            // A jump such as 0.5 to 0.7 came from something other than a button, so 0.7 is adopted
            // as the restore point and no block runs.
            setInitialVolume();
            return;
        }
    }

    // With a restore point of 0.5, an up press reports 0.5 to 0.5625. The difference of 0.0625
    // lies between 0.062 and 0.063, so it passes the exact filter and the up block runs. The
    // restore then reports 0.5625 to 0.5, which equals the restore point and is dropped above.
    if (newVolume > oldVolume) {
        if (m_upBlock)
            m_upBlock();
    } else if (m_downBlock) {
        m_downBlock();
    }
    // Keeps the level the press reached, 0.5625 in that example; the restore that follows does not
    // update it.
    m_currentVolume = newVolume;
    if (m_disableSystemVolumeHandler)
        setSystemVolume(m_initialVolume);
}

}  // namespace lumo
