#pragma once

#include "level/MotionSource.h"

namespace lumo {

// A motion source driven by hand, for tests and for desktops: deliver()
// hands a sample to the running handler.
class SyntheticMotionSource : public MotionSource {
public:
    explicit SyntheticMotionSource(bool available = true) : m_available(available) {}

    bool isDeviceMotionAvailable() const override { return m_available; }
    void startDeviceMotionUpdates(std::chrono::milliseconds interval, Handler handler) override;
    void stopDeviceMotionUpdates() override;

    bool running() const { return static_cast<bool>(m_handler); }
    std::chrono::milliseconds interval() const { return m_interval; }
    int startCount() const { return m_startCount; }
    // Sends a sample of `pitchDegrees` (or an error) to the handler, if running.
    void deliver(double pitchDegrees);
    void deliverError(const QString& error);

private:
    bool m_available;
    Handler m_handler;
    std::chrono::milliseconds m_interval{0};
    int m_startCount = 0;
};

}  // namespace lumo
