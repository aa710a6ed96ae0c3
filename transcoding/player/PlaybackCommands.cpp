/*
 * Binds the three playback commands to an engine captured by reference, so the engine must outlive
 * the result and its copies.
 */
#include "player/PlaybackCommands.h"

#include "facade/LumoSpatialEngine.h"

namespace lumo {

PlaybackCommands PlaybackCommands::of(LumoSpatialEngine& engine) {
    PlaybackCommands commands;
    commands.play = [&engine] { engine.play(); };
    commands.pause = [&engine] { engine.pause(); };
    commands.seek = [&engine](double seconds) { engine.seek(seconds); };
    return commands;
}

}  // namespace lumo
