/*
 * Keeps the process-wide audio factory behind a mutex and makes players from it, with a silent
 * player standing in when there is none.
 */
#include "playback/PlaybackAudio.h"

#include <mutex>

namespace lumo {

namespace {

class SilentPlaybackAudio final : public PlaybackAudio {
public:
    void play() override {}
    void pause() override {}
    void seek(MediaTime) override {}
    // No clock, so the reader keeps its own time.
    std::optional<MediaTime> currentTime() const override { return std::nullopt; }
};

std::mutex g_factoryMutex;
PlaybackAudio::Factory g_factory;

}  // namespace

void PlaybackAudio::install(Factory factory) {
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

PlaybackAudio::Factory PlaybackAudio::installedFactory() {
    std::lock_guard lock(g_factoryMutex);
    return g_factory;
}

std::shared_ptr<PlaybackAudio> PlaybackAudio::make(const AssetRef& asset) {
    // Works on a copy, so the factory runs without the lock held. A factory that returns null also
    // ends in the silent player.
    const Factory factory = installedFactory();
    std::shared_ptr<PlaybackAudio> audio = factory ? factory(asset) : nullptr;
    return audio ? audio : makeSilent();
}

std::shared_ptr<PlaybackAudio> PlaybackAudio::makeSilent() {
    return std::make_shared<SilentPlaybackAudio>();
}

}  // namespace lumo
