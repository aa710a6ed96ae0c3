#pragma once

#include "audio/AudioPreviewBackend.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace lumo {

// Plays one audio file for previewing: from a chosen fraction of its length,
// at a chosen speed, reporting progress about thirty times a second, with
// repeat or a stop block at the end. Going to the background pauses it; becoming
// active again does not resume. Lives on one thread with an event loop (the
// main thread); the progress ticks and the player's events arrive there. Only
// its own player's end of item is acted on, and everything is disconnected
// when it goes.
class KWMusicPreviewPlayer : public QObject {
    Q_OBJECT
public:
    using ProgressBlock = std::function<void(double progress, double seconds)>;
    using StopBlock = std::function<void()>;

    static constexpr int kProgressIntervalMs = 33;

    // `backend` null: a Qt Multimedia player, made on first use.
    explicit KWMusicPreviewPlayer(std::unique_ptr<AudioPreviewBackend> backend = nullptr, QObject* parent = nullptr);
    ~KWMusicPreviewPlayer() override;

    bool isPlaying() const;
    float speedRate() const { return m_speedRate; }
    // Applies at once to a playing player, otherwise at the next start.
    void setSpeedRate(float speedRate);
    const ProgressBlock& playCallBack() const { return m_playCallBack; }
    void setPlayCallBack(ProgressBlock block) { m_playCallBack = std::move(block); }
    bool isInBackground() const { return m_isInBackground; }
    bool isRepeatOn() const { return m_isRepeatOn; }
    double startPlayPosition() const { return m_startPlayPosition; }

    // Plays `url` from `seekProgress` (a fraction of its duration) once it
    // has loaded. A file playing now is paused first and its stop block called.
    void playWithSeekProgress(double seekProgress, const QUrl& url, bool repeatOn, float speed,
                              ProgressBlock callBack, StopBlock stopBlock);
    // Pauses a playing player and calls the stop block.
    void pause();
    // Plays on from where it stands when the file is ready.
    void resume();
    // Moves to a fraction of the duration and plays from there.
    void seekTo(double fraction);
    // Stops the progress reports and the item's events.
    void deinitPlayer();

    // The application's state notifications (connected by the constructor
    // when the application object has them) and the end of the file.
    void didEnterBackgroud();
    void didEnterForeground();
    void playBackFinished();
    // One tick of the progress timer.
    void reportProgress();

    AudioPreviewBackend& audioPlayer();

private slots:
    void applicationStateChanged(Qt::ApplicationState state);

private:
    void connectPlayer();
    void itemStatusChanged();
    void startPlaying();
    void pauseAndReportStop();
    std::optional<int64_t> targetMs(double fraction);

    std::unique_ptr<AudioPreviewBackend> m_audioPlayer;
    float m_speedRate = 1.0f;
    bool m_isInBackground = false;
    bool m_isObserverRegistered = true;
    bool m_isRepeatOn = false;
    ProgressBlock m_playCallBack;
    StopBlock m_stopClosure;
    double m_startPlayPosition = 0;
    QTimer m_progressTimer;
};

}  // namespace lumo
