/*
 * Follows the default sink's volume on a libpulse thread and caches it for callers. Once the
 * context is ready, a chain of requests runs: server info gives the default sink's name, sink info
 * gives its volume, and takeSinkVolume() stores it and reports changes. Later events enter the
 * same chain, at the server step or at the sink step. setVolume() only sends a request; the cached
 * value moves when the server reports back. Where both locks are held, the mainloop lock is taken
 * before m_mutex.
 */
#include "sound/PulseSinkVolume.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>

namespace lumo {
namespace {

// Holds the libpulse thread's lock for a scope.
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop) : m_mainloop(mainloop) {
        pa_threaded_mainloop_lock(m_mainloop);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(m_mainloop); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* m_mainloop;
};

// Rounds to the nearest server step: 0.5 gives 32768, and 0.3 gives 19661 (from 19660.8).
uint32_t rawVolume(float volume) {
    return static_cast<uint32_t>(std::lround(static_cast<double>(std::clamp(volume, 0.0f, 1.0f)) * PA_VOLUME_NORM));
}

}  // namespace

// Static functions fit libpulse's plain function pointers; the user data of each is the
// PulseSinkVolume, whose private members are open to this struct as a friend.
struct PulseCallbacks {
    static void contextStateChanged(pa_context* context, void* self);
    static void subscriptionEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* self);
    static void serverInfoReceived(pa_context* context, const pa_server_info* info, void* self);
    static void sinkInfoReceived(pa_context* context, const pa_sink_info* info, int eol, void* self);
};

PulseSinkVolume::PulseSinkVolume() = default;

PulseSinkVolume::~PulseSinkVolume() {
    stop();
}

std::unique_ptr<PulseSinkVolume> PulseSinkVolume::connect(std::chrono::milliseconds timeout) {
    std::unique_ptr<PulseSinkVolume> sink(new PulseSinkVolume());
    // On failure the half-built object is destroyed here, and its stop() frees whatever start()
    // had made.
    if (!sink->start(timeout))
        return nullptr;
    return sink;
}

bool PulseSinkVolume::start(std::chrono::milliseconds timeout) {
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop)
        return false;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Lumo Stereo Shooter");
    if (!m_context)
        return false;
    // Callback and connection are set up before the thread starts, so no lock is needed yet and no
    // state change is missed.
    pa_context_set_state_callback(m_context, &PulseCallbacks::contextStateChanged, this);
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    if (pa_threaded_mainloop_start(m_mainloop) < 0)
        return false;

    // Wait for the connection and the first reading of the default sink.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // From here the libpulse thread is running, and the context may be touched only under its
    // lock.
    MainloopLock lock(m_mainloop);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (!PA_CONTEXT_IS_GOOD(state))
            return false;
        if (state == PA_CONTEXT_READY) {
            std::lock_guard guard(m_mutex);
            if (m_hasVolume || m_hasNoSink)
                return true;
        }
        // At the deadline a ready connection is accepted even without a reading; volume() then
        // stays 0 until one arrives.
        if (std::chrono::steady_clock::now() >= deadline)
            return state == PA_CONTEXT_READY;
        // The libpulse thread needs this lock to run its callbacks, so holding it through the
        // sleep would stall the connection. It is retaken to match the unlock in the destructor of
        // `lock`.
        pa_threaded_mainloop_unlock(m_mainloop);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pa_threaded_mainloop_lock(m_mainloop);
    }
}

// The thread is stopped first so that no callback runs while the context is taken down. The caller
// must not hold the mainloop lock, or stopping would deadlock. The null checks cover a start()
// that failed midway.
void PulseSinkVolume::stop() {
    if (m_mainloop)
        pa_threaded_mainloop_stop(m_mainloop);
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_mainloop) {
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
    }
}

float PulseSinkVolume::volume() const {
    std::lock_guard guard(m_mutex);
    return m_volume;
}

void PulseSinkVolume::setVolume(float volume) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    MainloopLock lock(m_mainloop);
    std::string sinkName;
    {
        // The request is noted before it is sent, so that toVolume() can recognise the server's
        // answer.
        std::lock_guard guard(m_mutex);
        m_requestedVolume = volume;
        m_requestedRaw = rawVolume(volume);
        sinkName = m_sinkName;
    }
    if (sinkName.empty())
        return;
    // Keep the balance: the loudest channel gets the value, the others their
    // share. The step travels in the callback's user data.
    void* raw = reinterpret_cast<void*>(static_cast<uintptr_t>(rawVolume(volume)));
    pa_operation* operation = pa_context_get_sink_info_by_name(
        m_context, sinkName.c_str(),
        +[](pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
            // libpulse calls once more to end the list, or with a negative eol on failure; neither
            // call carries a sink.
            if (eol != 0 || !info)
                return;
            pa_cvolume volumes = info->volume;
            // Scales by the loudest channel: 40000 and 20000 scaled to 32768 become 32768 and
            // 16384.
            pa_cvolume_scale(&volumes, static_cast<pa_volume_t>(reinterpret_cast<uintptr_t>(userdata)));
            pa_operation* set = pa_context_set_sink_volume_by_index(context, info->index, &volumes, nullptr, nullptr);
            if (set)
                pa_operation_unref(set);
        },
        raw);
    // Dropping the reference does not cancel the request.
    if (operation)
        pa_operation_unref(operation);
}

void PulseSinkVolume::setChangeHandler(ChangeHandler handler) {
    // A report that has already copied the old handler may still call it after this returns.
    std::lock_guard guard(m_mutex);
    m_handler = std::move(handler);
}

void PulseCallbacks::contextStateChanged(pa_context* context, void* userdata) {
    auto* self = static_cast<PulseSinkVolume*>(userdata);
    if (pa_context_get_state(context) == PA_CONTEXT_READY) {
        // Subscribing comes before the first reading is requested, so a change in between still
        // brings an event.
        pa_context_set_subscribe_callback(context, &PulseCallbacks::subscriptionEvent, self);
        const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* operation = pa_context_subscribe(context, mask, nullptr, nullptr))
            pa_operation_unref(operation);
        self->requestDefaultSink();
    }
    pa_threaded_mainloop_signal(self->m_mainloop, 0);
}

void PulseSinkVolume::requestDefaultSink() {
    if (pa_operation* operation = pa_context_get_server_info(m_context, &PulseCallbacks::serverInfoReceived, this))
        pa_operation_unref(operation);
}

void PulseCallbacks::subscriptionEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index,
                                       void* userdata) {
    auto* self = static_cast<PulseSinkVolume*>(userdata);
    // The type packs two fields: 0x10 is a change (0x10) of a sink (0), and 0x17 a change of the
    // server (7).
    const unsigned int facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        // The default sink may have changed.
        self->requestDefaultSink();
        return;
    }
    const unsigned int kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility != PA_SUBSCRIPTION_EVENT_SINK || kind != PA_SUBSCRIPTION_EVENT_CHANGE)
        return;
    {
        std::lock_guard guard(self->m_mutex);
        // Before the first reading the index is UINT32_MAX, so events of real sinks are ignored
        // until then.
        if (index != self->m_sinkIndex)
            return;
    }
    pa_operation* operation =
        pa_context_get_sink_info_by_index(context, index, &PulseCallbacks::sinkInfoReceived, self);
    if (operation)
        pa_operation_unref(operation);
}

void PulseCallbacks::serverInfoReceived(pa_context* context, const pa_server_info* info, void* userdata) {
    auto* self = static_cast<PulseSinkVolume*>(userdata);
    {
        std::lock_guard guard(self->m_mutex);
        // A missing or empty name counts as no sink, which also lets start() stop waiting.
        self->m_hasNoSink = !info || !info->default_sink_name || !*info->default_sink_name;
        if (self->m_hasNoSink)
            return;
        self->m_sinkName = info->default_sink_name;
    }
    if (pa_operation* operation =
            pa_context_get_sink_info_by_name(context, info->default_sink_name, &PulseCallbacks::sinkInfoReceived, self))
        pa_operation_unref(operation);
}

void PulseCallbacks::sinkInfoReceived(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* self = static_cast<PulseSinkVolume*>(userdata);
    if (eol == 0 && info)
        self->takeSinkVolume(info->index, info->name, pa_cvolume_max(&info->volume));
    pa_threaded_mainloop_signal(self->m_mainloop, 0);
}

void PulseSinkVolume::takeSinkVolume(uint32_t sinkIndex, const char* sinkName, uint32_t rawVolume) {
    ChangeHandler handler;
    float volume = 0;
    float old = 0;
    {
        std::lock_guard guard(m_mutex);
        // Drops a late answer about a sink that is no longer the default.
        if (!sinkName || m_sinkName != sinkName)
            return;
        // The first reading of a sink (at the start, or when the default
        // output moves to another one) is no change of volume.
        const bool sameSink = m_hasVolume && m_sinkIndex == sinkIndex;
        m_sinkIndex = sinkIndex;
        old = m_volume;
        volume = toVolume(rawVolume);
        m_volume = volume;
        m_hasVolume = true;
        if (!sameSink || volume == old)
            return;
        handler = m_handler;
    }
    // Called after m_mutex is released, so the handler may itself call volume() or
    // setChangeHandler() without deadlock.
    if (handler)
        handler(volume, old);
}

// Call with m_mutex held. After a request for 0.3, step 19661 reads back as 0.3 and not 0.300003;
// a step of 98304, 150 %, reads as 1.
float PulseSinkVolume::toVolume(uint32_t raw) const {
    if (raw == m_requestedRaw)
        return m_requestedVolume;
    return std::min(1.0f, static_cast<float>(static_cast<double>(raw) / PA_VOLUME_NORM));
}

}  // namespace lumo
