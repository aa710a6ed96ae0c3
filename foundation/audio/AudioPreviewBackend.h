#pragma once

#include <QUrl>

#include <cstdint>
#include <functional>

namespace lumo {

// The media player under the audio preview player: one player whose current
// item is replaced file by file. Events arrive on the thread that owns the
// player. QtAudioPreviewBackend is the real one; tests drive a scripted one.
class AudioPreviewBackend {
public:
    enum class ItemStatus { Unset = 0, loading, readyToPlay, failed };

    struct Events {
        // The current item's status has become readyToPlay or failed.
        std::function<void()> itemStatusChanged;
        // The current item has played to its end.
        std::function<void()> itemFinished;
    };

    virtual ~AudioPreviewBackend() = default;

    virtual void setEvents(Events events) = 0;
    // Replaces the current item (loading starts; nothing plays yet). Status
    // events of the item replaced stop.
    virtual void replaceCurrentItem(const QUrl& url) = 0;
    virtual bool hasCurrentItem() const = 0;
    virtual ItemStatus itemStatus() const = 0;
    // The item's duration; 0 or less while unknown.
    virtual int64_t durationMs() const = 0;
    virtual int64_t currentTimeMs() const = 0;
    // The playback rate while playing, 0 otherwise.
    virtual double rate() const = 0;
    // Starts playing at once at `rate`.
    virtual void play(double rate) = 0;
    // Changes the rate of a playing player.
    virtual void setRate(double rate) = 0;
    virtual void pause() = 0;
    // Moves to `positionMs`; `completion` (may be empty) learns whether the
    // seek finished or was cancelled.
    virtual void seek(int64_t positionMs, std::function<void(bool finished)> completion) = 0;
    virtual void cancelPendingSeeks() = 0;
    // No more status events for the current item.
    virtual void stopObservingItem() = 0;
};

}  // namespace lumo
