/*
 * Plays one preview file at a time through a backend and reports progress and stops to the
 * caller's blocks. playWithSeekProgress stores the settings and loads the file; playback begins
 * later, when the backend reports the item ready. From then on a timer drives the progress reports
 * until a pause, the end of the file or a move to the background stops it. Methods that only query
 * or pause leave a missing backend missing, while those that load or start a file create it
 * through audioPlayer().
 */
#include "audio/KWMusicPreviewPlayer.h"

#include "audio/QtAudioPreviewBackend.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace lumo {

namespace {

// Written in Qt's normalised form, without the prefix that SIGNAL() adds, because indexOfSignal
// expects it so.
constexpr const char* kApplicationStateSignal = "applicationStateChanged(Qt::ApplicationState)";

}  // namespace

KWMusicPreviewPlayer::KWMusicPreviewPlayer(std::unique_ptr<AudioPreviewBackend> backend, QObject* parent)
    : QObject(parent), m_audioPlayer(std::move(backend)) {
    m_progressTimer.setInterval(kProgressIntervalMs);
    m_progressTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_progressTimer, &QTimer::timeout, this, &KWMusicPreviewPlayer::reportProgress);
    // The application's state signal belongs to the GUI application class;
    // connect by name so that this kit needs no GUI module.
    if (QCoreApplication* application = QCoreApplication::instance();
        application && application->metaObject()->indexOfSignal(kApplicationStateSignal) >= 0) {
        connect(application, SIGNAL(applicationStateChanged(Qt::ApplicationState)), this,
                SLOT(applicationStateChanged(Qt::ApplicationState)));
    }
    if (m_audioPlayer)
        connectPlayer();
}

KWMusicPreviewPlayer::~KWMusicPreviewPlayer() {
    m_progressTimer.stop();
    if (QCoreApplication* application = QCoreApplication::instance())
        disconnect(application, nullptr, this, nullptr);
    if (m_audioPlayer) {
        // The handlers capture this, and the backend is destroyed only after this body has run, so
        // they are removed first.
        m_audioPlayer->setEvents({});
        m_audioPlayer->cancelPendingSeeks();
        m_audioPlayer->stopObservingItem();
    }
}

AudioPreviewBackend& KWMusicPreviewPlayer::audioPlayer() {
    if (!m_audioPlayer) {
        m_audioPlayer = std::make_unique<QtAudioPreviewBackend>();
        connectPlayer();
    }
    return *m_audioPlayer;
}

void KWMusicPreviewPlayer::connectPlayer() {
    // Only this player's own item is listened to.
    AudioPreviewBackend::Events events;
    events.itemStatusChanged = [this] { itemStatusChanged(); };
    events.itemFinished = [this] { playBackFinished(); };
    m_audioPlayer->setEvents(std::move(events));
}

bool KWMusicPreviewPlayer::isPlaying() const {
    return m_audioPlayer && m_audioPlayer->rate() != 0;
}

// The backend is told only while playing; otherwise the stored rate takes effect at the next
// startPlaying().
void KWMusicPreviewPlayer::setSpeedRate(float speedRate) {
    if (isPlaying())
        m_audioPlayer->setRate(speedRate);
    m_speedRate = speedRate;
}

// May be called while already playing: starting a running QTimer just restarts its interval. With
// m_isObserverRegistered false, the file plays without progress reports.
void KWMusicPreviewPlayer::startPlaying() {
    audioPlayer().play(m_speedRate);
    if (m_isObserverRegistered)
        m_progressTimer.start();
}

// Needs an existing backend, which callers establish through isPlaying().
void KWMusicPreviewPlayer::pauseAndReportStop() {
    m_audioPlayer->pause();
    m_progressTimer.stop();
    if (m_stopClosure)
        m_stopClosure();
}

void KWMusicPreviewPlayer::playWithSeekProgress(double seekProgress, const QUrl& url, bool repeatOn, float speed,
                                                ProgressBlock callBack, StopBlock stopBlock) {
    if (url.isEmpty())
        return;
    // Must come before the blocks are replaced below, or the new file's stop block would be told
    // about the old file.
    if (isPlaying())
        pauseAndReportStop();  // the previous file's stop block
    m_isRepeatOn = repeatOn;
    setSpeedRate(speed);
    m_startPlayPosition = seekProgress;
    m_playCallBack = std::move(callBack);
    m_stopClosure = std::move(stopBlock);
    // Comes last because the ready event it leads to uses the position and speed stored above.
    audioPlayer().replaceCurrentItem(url);
}

// An item that becomes ready in the background is not started here; resume() can start it
// afterwards.
void KWMusicPreviewPlayer::itemStatusChanged() {
    if (m_audioPlayer->itemStatus() != AudioPreviewBackend::ItemStatus::readyToPlay || m_isInBackground)
        return;
    // Playback does not wait for the seek; its completion merely calls startPlaying() once more.
    if (m_startPlayPosition > 0)
        seekTo(m_startPlayPosition);
    startPlaying();
}

// Turns a fraction of the file into milliseconds: 0.25 of 180000 ms gives 45000. Gives nothing
// while the duration is unknown.
std::optional<int64_t> KWMusicPreviewPlayer::targetMs(double fraction) {
    const int64_t duration = m_audioPlayer ? m_audioPlayer->durationMs() : 0;
    if (duration <= 0 || !std::isfinite(fraction))
        return std::nullopt;
    const double target = std::round(fraction * double(duration));
    // Keeps the conversion below within int64_t; converting a double outside that range is
    // undefined behaviour.
    if (!std::isfinite(target) || std::fabs(target) > 9.0e15)
        return std::nullopt;
    return int64_t(target);
}

void KWMusicPreviewPlayer::seekTo(double fraction) {
    if (!m_audioPlayer || !m_audioPlayer->hasCurrentItem() ||
        m_audioPlayer->itemStatus() != AudioPreviewBackend::ItemStatus::readyToPlay)
        return;
    // Also becomes the point that playBackFinished() returns to, replacing the one given at the
    // start.
    m_startPlayPosition = fraction;
    const std::optional<int64_t> target = targetMs(fraction);
    if (!target)
        return;
    // A finished seek starts playback even if the player was paused before.
    m_audioPlayer->seek(*target, [this](bool finished) {
        // The backend drops this completion when it goes, so `this` is alive.
        if (finished && m_audioPlayer->hasCurrentItem() &&
            m_audioPlayer->itemStatus() == AudioPreviewBackend::ItemStatus::readyToPlay)
            startPlaying();
    });
}

void KWMusicPreviewPlayer::pause() {
    if (isPlaying())
        pauseAndReportStop();
}

void KWMusicPreviewPlayer::resume() {
    if (m_audioPlayer && m_audioPlayer->hasCurrentItem() &&
        m_audioPlayer->itemStatus() == AudioPreviewBackend::ItemStatus::readyToPlay)
        startPlaying();
}

void KWMusicPreviewPlayer::reportProgress() {
    if (!m_audioPlayer || !m_audioPlayer->hasCurrentItem())
        return;
    const int64_t time = m_audioPlayer->currentTimeMs();
    const int64_t duration = m_audioPlayer->durationMs();
    if (time <= 0 || duration <= 0)
        return;  // no time yet, or a duration that is not known
    // At 45000 of 180000 ms the block gets 0.25 and 45.0 seconds.
    const double fraction = double(time) / double(duration);
    if (std::isnan(fraction))
        return;
    if (m_playCallBack)
        m_playCallBack(fraction, double(time) / 1000.0);
}

void KWMusicPreviewPlayer::playBackFinished() {
    if (!m_audioPlayer || !m_audioPlayer->hasCurrentItem())
        return;
    const int64_t duration = m_audioPlayer->durationMs();
    // Reports the end explicitly, since the timer's last tick usually falls short of it. An
    // unknown duration is passed as 0 seconds.
    if (m_playCallBack)
        m_playCallBack(1.0, double(std::max<int64_t>(duration, 0)) / 1000.0);
    const int64_t target = targetMs(m_startPlayPosition).value_or(0);
    qDebug() << QString("preview.player ---- finished.seek.time: %1 ms").arg(target);
    // Has no completion, unlike seekTo(), so that rewinding alone does not start playback again.
    m_audioPlayer->seek(target, nullptr);
    // When repeating, the stop block is not called between rounds.
    if (m_isRepeatOn) {
        startPlaying();
    } else {
        m_progressTimer.stop();
        if (m_stopClosure)
            m_stopClosure();
    }
}

void KWMusicPreviewPlayer::didEnterBackgroud() {
    // Besides the pause below, the flag keeps a file that is still loading from starting when it
    // becomes ready.
    m_isInBackground = true;
    if (isPlaying())
        pauseAndReportStop();
}

void KWMusicPreviewPlayer::didEnterForeground() {
    // Only lifts the block on starting; a file paused by the background stays paused until
    // resume() or a new start.
    m_isInBackground = false;
}

void KWMusicPreviewPlayer::applicationStateChanged(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        didEnterForeground();
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        didEnterBackgroud();
        break;
    // The application may still be visible without focus, so playback goes on.
    case Qt::ApplicationInactive:
        break;
    }
}

void KWMusicPreviewPlayer::deinitPlayer() {
    // From here on startPlaying() no longer starts the progress timer. The item is neither paused
    // nor removed, and the stop block is not called.
    m_isObserverRegistered = false;
    m_progressTimer.stop();
    if (m_audioPlayer) {
        m_audioPlayer->cancelPendingSeeks();
        m_audioPlayer->stopObservingItem();
    }
}

}  // namespace lumo
