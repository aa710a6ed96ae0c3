#pragma once

#include "timing/Clock.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

namespace lumo {

class VolumeSource;

// The volume buttons as a shutter. While started it observes the output
// volume, turns each change a button press made into an "up" or a "down"
// event, and (with disableSystemVolumeHandler) puts the volume back where it
// was, so that pressing the buttons never changes what is heard.
//
// The restore point is kept inside [0.05, 0.99999] so that both buttons can
// always move the volume away from it. Changes the handler makes itself, and
// presses while the application is inactive, are not events.
//
// Lives on the GUI thread: the source reports there and every timer runs on
// the clock given, which the application takes from the GUI event loop.
class VolumeButtonHandler : public QObject {
    Q_OBJECT
public:
    using Block = std::function<void()>;

    static constexpr float kMaximumInitialVolume = 0.99999f;
    static constexpr float kMinimumInitialVolume = 0.05f;
    // One press of a volume button moves the volume by 1/16.
    static constexpr float kMinimumExactJump = 0.062f;
    static constexpr float kMaximumExactJump = 0.063f;
    static constexpr std::chrono::milliseconds kRestoreStepDelay{10};
    static constexpr std::chrono::milliseconds kDelayedSetupDelay{1000};

    // The notifications the handler observes in NotificationCenter's default
    // centre while started. An interruption carries a QVariantMap whose
    // kInterruptionTypeKey holds 1 (began) or 0 (ended) as an unsigned integer.
    static constexpr const char* kAudioSessionInterruptionNotification = "AudioSessionInterruption";
    static constexpr const char* kInterruptionTypeKey = "InterruptionType";
    static constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActive";
    static constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";

    VolumeButtonHandler(std::shared_ptr<VolumeSource> source, std::shared_ptr<Clock> clock, QObject* parent = nullptr);
    ~VolumeButtonHandler() override;

    // The process's handler, made on first use on the GUI thread and kept:
    // over the sound server's output volume where a PulseAudio-compatible
    // server answers, otherwise over the volume keys alone.
    static VolumeButtonHandler& shared();
    // A handler of its own over the same source, with both blocks set.
    static std::unique_ptr<VolumeButtonHandler> make(Block upBlock, Block downBlock);

    void startHandler(bool disableSystemVolumeHandler);
    void stopHandler();
    // Starts observing; does nothing while started.
    void setupSession();
    // Takes the current volume as the restore point, clamped.
    void setInitialVolume();
    // Puts the volume to `volume` in two steps of 0.01 s.
    void setSystemVolume(double volume);
    void applicationDidChangeActiveWithNotification(const QString& notificationName);
    void audioSessionInterrupedWithNotification(const QVariantMap& userInfo);
    // The jump filter: one change of the output volume.
    void observeVolumeChange(float newVolume, float oldVolume);

    const Block& upBlock() const { return m_upBlock; }
    void setUpBlock(Block block) { m_upBlock = std::move(block); }
    const Block& downBlock() const { return m_downBlock; }
    void setDownBlock(Block block) { m_downBlock = std::move(block); }
    float currentVolume() const { return m_currentVolume; }
    void setCurrentVolume(float volume) { m_currentVolume = volume; }
    // When set, only jumps of one button step (or a smaller one that ends at
    // either end of the scale) count.
    void setExactJumpsOnly(bool exactJumpsOnly) { m_exactJumpsOnly = exactJumpsOnly; }

    double initialVolume() const { return m_initialVolume; }
    bool appIsActive() const { return m_appIsActive; }
    bool isStarted() const { return m_isStarted; }
    bool disableSystemVolumeHandler() const { return m_disableSystemVolumeHandler; }
    bool isAdjustingInitialVolume() const { return m_isAdjustingInitialVolume; }
    bool exactJumpsOnly() const { return m_exactJumpsOnly; }
    bool hasPendingSetup() const { return m_delayedSetup != Clock::kNoTimer; }

private:
    Clock::TimerId scheduleTracked(std::chrono::milliseconds delay, Clock::Callback callback);

    std::shared_ptr<VolumeSource> m_source;
    std::shared_ptr<Clock> m_clock;

    double m_initialVolume = 0;
    // Set by the first setupSession(), as the audio session was.
    bool m_hasSession = false;
    bool m_appIsActive = true;
    bool m_isStarted = false;
    bool m_disableSystemVolumeHandler = false;
    bool m_isAdjustingInitialVolume = false;
    bool m_exactJumpsOnly = false;
    Block m_upBlock;
    Block m_downBlock;
    float m_currentVolume = 0;

    Clock::TimerId m_delayedSetup = Clock::kNoTimer;
    std::set<Clock::TimerId> m_pendingTimers;
    // Owns this start's notification registrations; gone on stop.
    std::unique_ptr<QObject> m_registrations;
};

}  // namespace lumo
