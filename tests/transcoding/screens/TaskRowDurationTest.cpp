/*
 * Checks how TaskRowDuration turns a length into clock text: the rest of a second is dropped,
 * hours appear from 3'600'000 ms on, and negative or non-finite input reads 0:00.
 */
#include "screens/TaskRowDuration.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumo {
namespace {

TEST(TaskRowDurationTest, FormatsMillisecondsAsClockText) {
    // 83'456 ms holds 83 whole seconds, hence 1:23.
    const struct {
        qint64 milliseconds;
        const char* text;
    } cases[] = {
        {0, "0:00"},          {-5'000, "0:00"},          {999, "0:00"},          {59'999, "0:59"},
        {83'456, "1:23"},     {3'599'999, "59:59"},      {3'600'000, "1:00:00"}, {3'723'000, "1:02:03"},
        {90'000'000, "25:00:00"},  // hours are not limited to a day
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaskRowDuration::formatDuration(c.milliseconds), QString::fromLatin1(c.text)) << c.milliseconds;
}

TEST(TaskRowDurationTest, SecondsAreTruncatedAndGuarded) {
    EXPECT_EQ(TaskRowDuration::fromSeconds(83.456), "1:23");
    EXPECT_EQ(TaskRowDuration::fromSeconds(3723.0), "1:02:03");
    EXPECT_EQ(TaskRowDuration::fromSeconds(59.999), "0:59");
    EXPECT_EQ(TaskRowDuration::fromSeconds(0.0), "0:00");
    // Converting NaN, an infinity or 1e300 to an integer is undefined in C++, so these have to be
    // caught before any cast.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 1e300, -1e300})
        EXPECT_EQ(TaskRowDuration::fromSeconds(bad), "0:00") << bad;
}

}  // namespace
}  // namespace lumo
