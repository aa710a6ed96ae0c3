#pragma once

namespace lumo {

// What a playback controller offers the control bar: its two commands. The
// bar reads the state (playing, length, position) from the controller's own
// properties.
class PlaybackControlProtocol {
public:
    virtual ~PlaybackControlProtocol() = default;
    virtual void togglePlayPause() = 0;
    virtual void seek(double seconds) = 0;
};

}  // namespace lumo
