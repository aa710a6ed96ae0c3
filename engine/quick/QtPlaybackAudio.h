#pragma once

#include "movie/Asset.h"
#include "media/MediaTime.h"
#include "playback/PlaybackAudio.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace lumo {

// A movie's sound on the default audio output (Qt Multimedia), fed from our
// own decoder so that it starts exactly where the picture is. Its clock is
// the position the output reports as played, which the playback reader
// follows. The output lives on a thread of its own; every operation only
// posts to it. Without an audio output, a sound track or a Qt application it
// plays nothing and has no clock.
class QtPlaybackAudio final : public PlaybackAudio {
public:
    // Makes every movie the engine plays sound through Qt Multimedia.
    static void install();

    explicit QtPlaybackAudio(const AssetRef& asset);
    ~QtPlaybackAudio() override;
    QtPlaybackAudio(const QtPlaybackAudio&) = delete;
    QtPlaybackAudio& operator=(const QtPlaybackAudio&) = delete;

    void play() override;
    void pause() override;
    void seek(MediaTime time) override;
    std::optional<MediaTime> currentTime() const override;

    // An output and a sound track were found (known once the output thread
    // has set up; waits for that).
    bool hasOutput() const;

private:
    class Output;
    struct Clock {
        bool running = false;
        double positionSeconds = 0;  // heard at `sampledAt`
        std::chrono::steady_clock::time_point sampledAt;
    };
    friend class Output;

    void publish(const Clock& clock);

    std::unique_ptr<QThread> m_thread;
    Output* m_output = nullptr;  // lives on m_thread
    mutable std::mutex m_mutex;
    Clock m_clock;
};

}  // namespace lumo
