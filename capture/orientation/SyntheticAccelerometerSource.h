#pragma once

#include "orientation/AccelerometerSource.h"

namespace lumo {

// An accelerometer that reads whatever it is told: tests set its samples, and
// a debug build moves it by keyboard (SyntheticMotionShortcuts).
class SyntheticAccelerometerSource : public AccelerometerSource {
public:
    // Samples of a device held still in each pose.
    static constexpr AccelerometerData kPortrait{0, -1, 0};
    static constexpr AccelerometerData kPortraitUpsideDown{0, 1, 0};
    static constexpr AccelerometerData kLandscapeLeft{1, 0, 0};
    static constexpr AccelerometerData kLandscapeRight{-1, 0, 0};
    static constexpr AccelerometerData kFaceUp{0, 0, -1};

    explicit SyntheticAccelerometerSource(bool available = true);

    bool isAccelerometerAvailable() const override { return m_available; }
    void startAccelerometerUpdates() override { m_running = true; }
    void stopAccelerometerUpdates() override { m_running = false; }
    // The sample set last, while updates run.
    std::optional<AccelerometerData> latestSample() const override;

    bool isRunning() const { return m_running; }
    void setSample(AccelerometerData sample) { m_sample = sample; }
    // Deliveries carry no sample until the next setSample().
    void clearSample() { m_sample.reset(); }

private:
    bool m_available = true;
    bool m_running = false;
    std::optional<AccelerometerData> m_sample;
};

}  // namespace lumo
