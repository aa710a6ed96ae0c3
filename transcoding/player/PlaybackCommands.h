#pragma once

#include <functional>

namespace lumo {

class LumoSpatialEngine;

// The engine calls a playback handler makes: play, pause and seek. Made from
// the facade; tests put a recording layer in between.
struct PlaybackCommands {
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void(double seconds)> seek;

    static PlaybackCommands of(LumoSpatialEngine& engine);
};

}  // namespace lumo
