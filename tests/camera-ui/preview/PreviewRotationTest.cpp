/*
 * Checks how far the preview is turned and how a point on it becomes a device point. An iPad is
 * never turned, and a phone gets 90 degrees. Only an awkward pairing on a diagonal model that is
 * not a perfect one gives -90.
 */
#include "preview/PreviewRotation.h"

#include <gtest/gtest.h>

namespace lumo::test {
namespace {

TEST(PreviewRotationTest, Degrees) {
    struct Case {
        const char* machine;
        bool iPad, awkward, perfect;
        double degrees;
    } cases[] = {
        {"iPad13,4", true, false, false, 0},
        {"iPad13,4", true, true, false, 0},
        {"iPhone14,2", false, false, false, 90},
        {"iPhone15,4", false, true, false, -90},   // diagonal pair in use
        {"iPhone15,4", false, false, false, 90},   // 2D or another pair
        {"iPhone15,2", false, true, false, 90},    // awkward, not a diagonal preview model
        {"iPhone14,4", false, true, true, 90},     // a perfect model never turns the other way
        {"x86_64", false, true, false, 90},
        {"", true, true, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewRotation::degrees(c.iPad, c.awkward, QString::fromUtf8(c.machine), c.perfect), c.degrees)
            << c.machine << " pad " << c.iPad << " awkward " << c.awkward;
}

// Each coordinate is divided by its own side, so (390, 65) in 390 by 260 becomes (1, 0.25). A zero
// width gives no value instead of a division by zero.
TEST(PreviewRotationTest, DevicePointIsAFractionOfTheUnturnedSize) {
    EXPECT_EQ(PreviewRotation::devicePoint({195, 130}, {390, 260}), QPointF(0.5, 0.5));
    EXPECT_EQ(PreviewRotation::devicePoint({0, 0}, {390, 260}), QPointF(0, 0));
    EXPECT_EQ(PreviewRotation::devicePoint({390, 65}, {390, 260}), QPointF(1, 0.25));
    EXPECT_FALSE(PreviewRotation::devicePoint({10, 10}, {0, 260}).has_value());
}

}  // namespace
}  // namespace lumo::test
