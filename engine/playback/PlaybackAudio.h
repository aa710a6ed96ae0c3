#pragma once

#include "movie/Asset.h"
#include "media/MediaTime.h"

#include <functional>
#include <memory>
#include <optional>

namespace lumo {

// The sound of a movie being played, kept in step with its picture by the
// playback reader. The engine links no audio output of its own: the
// application installs a factory for a real player (engine/quick has one on
// Qt Multimedia); without one, movies play silently and the picture keeps
// its own time.
//
// Every operation may be called from any thread and must not block on audio
// hardware.
class PlaybackAudio {
public:
    using Factory = std::function<std::shared_ptr<PlaybackAudio>(const AssetRef& asset)>;

    virtual ~PlaybackAudio() = default;

    // Starts or resumes the sound from the current position.
    virtual void play() = 0;
    virtual void pause() = 0;
    // Moves to `time` on the movie's time line; a playing sound goes on from there.
    virtual void seek(MediaTime time) = 0;
    // The position being heard while sound is actually coming out; nothing
    // when paused, silent, out of sound or without an output. The reader
    // follows this clock when it has one and keeps its own otherwise.
    virtual std::optional<MediaTime> currentTime() const = 0;

    // The factory the application installed (process-wide), or null.
    static void install(Factory factory);
    static Factory installedFactory();
    // A player for `asset` from the installed factory, or a silent one.
    static std::shared_ptr<PlaybackAudio> make(const AssetRef& asset);
    // A player that plays nothing and has no clock.
    static std::shared_ptr<PlaybackAudio> makeSilent();
};

}  // namespace lumo
