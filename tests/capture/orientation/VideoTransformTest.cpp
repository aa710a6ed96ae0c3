// The 2D recording's track transform by orientation, on a device with and one
// without the inverted diagonal camera pair.
#include "device/Device.h"
#include "orientation/VideoTransform.h"

#include <gtest/gtest.h>

#include <numbers>

namespace lumo {
namespace {

using O = DeviceOrientation;

class VideoTransformTest : public ::testing::Test {
protected:
    void TearDown() override { Device::setMachineIdentifierOverride(std::nullopt); }
};

TEST_F(VideoTransformTest, TableOverOrientationAndInvertedPair) {
    const AffineTransform identity{};
    const AffineTransform quarter = AffineTransform::makeRotation(std::numbers::pi / 2);
    const AffineTransform minusQuarter = AffineTransform::makeRotation(-std::numbers::pi / 2);
    const AffineTransform half = AffineTransform::makeRotation(std::numbers::pi);
    // A quarter turn is exact: (0, 1, -1, 0).
    ASSERT_EQ(quarter, (AffineTransform{0, 1, -1, 0, 0, 0}));

    struct Case {
        O orientation;
        AffineTransform normal;    // "iPhone15,2"
        AffineTransform inverted;  // "iPhone15,4"
    };
    const Case cases[] = {
        {O::portrait, quarter, minusQuarter},
        {O::portraitUpsideDown, minusQuarter, quarter},
        {O::landscapeLeft, half, identity},
        {O::landscapeRight, identity, half},
        {O::unknown, identity, identity},
        {O::faceUp, identity, identity},
        {O::faceDown, identity, identity},
        {static_cast<O>(9), identity, identity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        Device::setMachineIdentifierOverride(QStringLiteral("iPhone15,2"));
        EXPECT_EQ(videoTransform(c.orientation), c.normal);
        Device::setMachineIdentifierOverride(QStringLiteral("iPhone15,4"));
        EXPECT_EQ(videoTransform(c.orientation), c.inverted);
        // An identifier the device table does not know: no inverted pair.
        Device::setMachineIdentifierOverride(QStringLiteral("x86_64"));
        EXPECT_EQ(videoTransform(c.orientation), c.normal);
    }
}

}  // namespace
}  // namespace lumo
