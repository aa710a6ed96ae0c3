// Qt's accelerometer readings (m/s², the axis pointing up reads about +9.8)
// become samples in g with an upright portrait device reading y ≈ −1.
#include "orientation/DeviceOrientationManager.h"
#include "orientation/QtAccelerometerSource.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

using O = DeviceOrientation;

TEST(QtAccelerometerSourceTest, ConvertsQtReadingsOfTheSixPoses) {
    struct Case {
        const char* pose;
        double qtX, qtY, qtZ;
        AccelerometerData expected;
        std::optional<O> classified;
    };
    const double g = 9.80665;
    const Case cases[] = {
        {"upright portrait", 0, g, 0, {0, -1, 0}, O::portrait},
        {"upside down", 0, -g, 0, {0, 1, 0}, O::portraitUpsideDown},
        {"left edge up", -g, 0, 0, {1, 0, 0}, O::landscapeLeft},
        {"right edge up", g, 0, 0, {-1, 0, 0}, O::landscapeRight},
        {"face up", 0, 0, g, {0, 0, -1}, std::nullopt},
        {"face down", 0, 0, -g, {0, 0, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pose);
        const AccelerometerData sample = QtAccelerometerSource::fromQtReading(c.qtX, c.qtY, c.qtZ);
        EXPECT_NEAR(sample.x, c.expected.x, 1e-12);
        EXPECT_NEAR(sample.y, c.expected.y, 1e-12);
        EXPECT_NEAR(sample.z, c.expected.z, 1e-12);
        EXPECT_EQ(DeviceOrientationManager::classify(sample), c.classified);
    }
}

TEST(QtAccelerometerSourceTest, TiltedReadingsKeepTheirScale) {
    // 0.75 g on the x axis, the device's left edge raised: the threshold exactly.
    const AccelerometerData sample = QtAccelerometerSource::fromQtReading(-0.75 * 9.80665, -3.0, 6.0);
    EXPECT_DOUBLE_EQ(sample.x, 0.75);
    EXPECT_NEAR(sample.y, 3.0 / 9.80665, 1e-12);
    EXPECT_EQ(DeviceOrientationManager::classify(sample), O::landscapeLeft);
}

}  // namespace
}  // namespace lumo
