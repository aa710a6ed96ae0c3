#pragma once
// Holds one movie conversion at its first report of progress (on the engine's
// writer queue) until the test lets it go: a conversion that is sure to be
// running, and to run longer than what the test does meanwhile.
#include "conversion/ConversionServices.h"
#include "facade/LumoSpatialEngine.h"
#include "transcoding/support/Patience.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace lumo::test {

class ConversionHold {
public:
    // The services, with the conversion of index `held` (0 the first one
    // started through them) held by `hold`; the others run as they come.
    static ConversionServices wrap(ConversionServices services, const std::shared_ptr<ConversionHold>& hold,
                                   int held = 0) {
        auto started = std::make_shared<std::atomic<int>>(0);
        services.convertVideo = [hold, held, started, convert = services.convertVideo](
                                    AssetRef asset, std::shared_ptr<VideoSetting> setting,
                                    LumoSpatialEngine::ConversionHandler handler) {
            const bool holds = started->fetch_add(1) == held;
            convert(std::move(asset), std::move(setting),
                    [hold, holds, handler](std::optional<Error> error, double progress) {
                        if (holds && !error && progress < 1)
                            hold->holdOnce();
                        handler(std::move(error), progress);
                    });
        };
        // A cancelled conversion is held no longer: it ends as the cancel
        // asks, without waiting for the test to let it go.
        services.cancelConvert = [hold, cancel = services.cancelConvert] {
            hold->release();
            if (cancel)
                cancel();
        };
        return services;
    }
    bool reached() {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    void holdOnce() {
        std::unique_lock lock(m_mutex);
        if (m_reached)
            return;
        m_reached = true;
        // Bounded, so that a test that never lets go cannot hang the engine.
        m_changed.wait_for(lock, std::chrono::milliseconds(kHangMs), [this] { return m_released; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false;
    bool m_released = false;
};

}  // namespace lumo::test
