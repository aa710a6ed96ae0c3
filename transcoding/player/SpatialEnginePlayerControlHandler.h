#pragma once

#include "player/PlaybackCommands.h"
#include "player/PlaybackControlProtocol.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace lumo {

class VideoRead;

// The stereo player's playback state: whether the movie plays, how long it
// is and where playback stands, driven by the control bar's two commands and
// corrected by the engine reader's time callbacks.
//
// The reader is held weakly (the facade owns it). Setting it may happen on
// any thread (the engine's load completion runs on the engine queue); the
// duration and the time callback are then taken up on the GUI thread. The
// callback holds the handler weakly and brings every play time to the GUI
// thread, so a callback arriving after the handler is gone does nothing.
class SpatialEnginePlayerControlHandler : public QObject, public PlaybackControlProtocol {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player")
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double totalDuration READ totalDuration NOTIFY totalDurationChanged)
    Q_PROPERTY(double seekPosition READ seekPosition NOTIFY seekPositionChanged)
    Q_PROPERTY(bool canPlayFastForward MEMBER m_canPlayFastForward CONSTANT)
    Q_PROPERTY(bool canPlayFastReverse MEMBER m_canPlayFastReverse CONSTANT)
    Q_PROPERTY(bool canPlayReverse MEMBER m_canPlayReverse CONSTANT)
    Q_PROPERTY(bool isPlayPauseEnabled MEMBER m_isPlayPauseEnabled CONSTANT)
    Q_PROPERTY(bool isSeekEnabled MEMBER m_isSeekEnabled CONSTANT)
    Q_PROPERTY(bool isMute MEMBER m_isMute CONSTANT)
    // Why the movie gives no picture (it cannot be read); empty while it plays.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    static constexpr const char* kUnreadableText = "This movie cannot be played: %1";

    // Drives LumoSpatialEngine::shared().
    explicit SpatialEnginePlayerControlHandler(QObject* parent = nullptr);
    SpatialEnginePlayerControlHandler(PlaybackCommands engine, QObject* parent);
    ~SpatialEnginePlayerControlHandler() override;

    std::shared_ptr<VideoRead> reader() const;
    // Any thread. Stores the reader, then readerDidChange().
    void setReader(const std::weak_ptr<VideoRead>& reader);

    bool isPlaying() const { return m_isPlaying; }
    double totalDuration() const { return m_totalDuration; }
    double seekPosition() const { return m_seekPosition; }
    const QString& errorMessage() const { return m_errorMessage; }

    // GUI thread. Pauses (when playing) or plays; the flag follows at once.
    Q_INVOKABLE void togglePlayPause() override;
    // GUI thread. Pauses once when playing, then seeks; the position is the
    // time asked for at once (brought inside the movie), and stays there
    // until the movie plays again.
    Q_INVOKABLE void seek(double seconds) override;
    // GUI thread, as a load of the reader starts. With `keepsPlace` (the
    // same movie loaded again, to be put back where it stands) the position
    // stays; otherwise the load's first frame tells it.
    void readerWillLoad(bool keepsPlace);

signals:
    void isPlayingChanged();
    void totalDurationChanged();
    void seekPositionChanged();
    void errorMessageChanged();

private:
    void readerDidChange();
    void applyReader();
    void playTimeDidChange(double seconds);
    void setIsPlaying(bool isPlaying);
    void setSeekPosition(double seconds);
    void setErrorMessage(const QString& message);

    const PlaybackCommands m_engine;
    mutable std::mutex m_readerMutex;
    std::weak_ptr<VideoRead> m_reader;
    bool m_canPlayFastForward = false;
    bool m_canPlayFastReverse = false;
    bool m_canPlayReverse = false;
    bool m_isPlaying = false;
    // A seek (or a reload that keeps the place) has put the picture where
    // the position says; the times the reader tells are taken again once it plays.
    bool m_standsWhereAsked = false;
    double m_totalDuration = 0;
    double m_seekPosition = 0;
    QString m_errorMessage;
    // Bumped by every seek: a playing time posted from the reader's thread
    // before the seek is stale once it arrives, and is dropped.
    std::shared_ptr<std::atomic<uint64_t>> m_seekGeneration = std::make_shared<std::atomic<uint64_t>>(0);
    bool m_isPlayPauseEnabled = false;
    bool m_isSeekEnabled = false;
    bool m_isMute = false;
};

}  // namespace lumo
