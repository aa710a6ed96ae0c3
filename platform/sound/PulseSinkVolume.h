#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;

namespace lumo {

// The volume of the sound server's default output (its default sink),
// through libpulse: PulseAudio, or PipeWire's PulseAudio service. Read,
// set, and observed.
//
// Volumes are 0 to 1, 1 being the sink's nominal 100 %; louder settings read
// as 1. A value set here reads back exactly as it was set, although the
// server keeps volumes in steps of 1/65536.
//
// The connection runs its own libpulse thread. volume() and setVolume() may
// be called from any thread but that one; the change handler runs on it.
class PulseSinkVolume {
public:
    using ChangeHandler = std::function<void(float newVolume, float oldVolume)>;

    // Connects to the server named by PULSE_SERVER, or the session's own;
    // nothing when none answers within `timeout` (no server is started).
    static std::unique_ptr<PulseSinkVolume> connect(std::chrono::milliseconds timeout = std::chrono::seconds(1));
    ~PulseSinkVolume();
    PulseSinkVolume(const PulseSinkVolume&) = delete;
    PulseSinkVolume& operator=(const PulseSinkVolume&) = delete;

    // The default sink's volume as last reported by the server (the loudest
    // channel); 0 when the server has no sink.
    float volume() const;
    // Asks the server for `volume` (clamped to 0..1), keeping the balance
    // between channels; the change comes back through the handler.
    void setVolume(float volume);
    // Called on the libpulse thread with each change of the default sink's
    // volume: the new and the old value.
    void setChangeHandler(ChangeHandler handler);

private:
    PulseSinkVolume();
    bool start(std::chrono::milliseconds timeout);
    void stop();

    // The libpulse callbacks (in the .cpp).
    friend struct PulseCallbacks;
    void requestDefaultSink();
    void takeSinkVolume(uint32_t sinkIndex, const char* sinkName, uint32_t rawVolume);
    float toVolume(uint32_t raw) const;

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;

    // Guarded by m_mutex (read from callers, written on the libpulse thread).
    mutable std::mutex m_mutex;
    std::string m_sinkName;
    uint32_t m_sinkIndex = UINT32_MAX;
    float m_volume = 0;
    bool m_hasVolume = false;
    bool m_hasNoSink = false;
    // The last value asked for and the server's step it became.
    float m_requestedVolume = -1;
    uint32_t m_requestedRaw = UINT32_MAX;
    ChangeHandler m_handler;
};

}  // namespace lumo
