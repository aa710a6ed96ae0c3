#pragma once

#include "player/PlaybackControlProtocol.h"

#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>

namespace lumo {

// A playback controller over a platform media player, declared beside the
// engine's handler with the same play-state fields. Nothing makes one yet: its
// commands do nothing.
class AVPlayerPlaybackControlHandler : public QObject, public PlaybackControlProtocol {
    Q_OBJECT
public:
    explicit AVPlayerPlaybackControlHandler(QObject* parent = nullptr) : QObject(parent) {}

    void togglePlayPause() override {}
    void seek(double) override {}

    QPointer<QMediaPlayer> player;
    QMetaObject::Connection timeObserverToken;
    std::optional<QString> error;
    std::array<QMetaObject::Connection, 5> observations;
    bool canPlayFastForward = false;
    bool canPlayFastReverse = false;
    bool canPlayReverse = false;
    bool isPlaying = false;
    float totalDuration = 0;
    float seekPosition = 0;
    bool isPlayPauseEnabled = false;
    bool isSeekEnabled = false;
    bool isMute = false;
};

}  // namespace lumo
