/*
 * Checks MediaTime as a rational number, a value over a timescale: first its conversion to another
 * timescale under a chosen rounding, then sums and ordering, including the invalid and infinite
 * times.
 */
#include "media/MediaTime.h"

#include <gtest/gtest.h>

using lumo::MediaTime;
using lumo::RoundingMethod;

TEST(MediaTime, ConvertScaleRoundsAsAsked) {
    struct Case {
        int64_t value;
        int32_t timescale;
        int32_t newTimescale;
        RoundingMethod method;
        int64_t expected;
    };
    // The exact result is value times newTimescale divided by timescale, which is then rounded.
    // Halves of both signs tell the methods apart: 1/4 at timescale 2 is 0.5, which gives 1 or 0
    // depending on the method.
    const Case cases[] = {
        {1, 3, 2, RoundingMethod::HalfAwayFromZero, 1},     // 0.67 -> 1
        {1, 4, 2, RoundingMethod::HalfAwayFromZero, 1},     // 0.5 -> 1
        {-1, 4, 2, RoundingMethod::HalfAwayFromZero, -1},   // -0.5 -> -1
        {1, 4, 2, RoundingMethod::TowardZero, 0},
        {-1, 4, 2, RoundingMethod::TowardNegativeInfinity, -1},
        {1, 4, 2, RoundingMethod::TowardPositiveInfinity, 1},
        {1001, 30000, 600, RoundingMethod::HalfAwayFromZero, 20},  // 20.02
        {48000, 48000, 30, RoundingMethod::HalfAwayFromZero, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.timescale) + " -> " +
                     std::to_string(c.newTimescale));
        const MediaTime converted = MediaTime::make(c.value, c.timescale).convertScale(c.newTimescale, c.method);
        EXPECT_EQ(converted.value, c.expected);
        EXPECT_EQ(converted.timescale, c.newTimescale);
    }
}

TEST(MediaTime, ArithmeticKeepsExactRationals) {
    const MediaTime a = MediaTime::make(1, 30);
    const MediaTime b = MediaTime::make(1001, 30000);
    const MediaTime sum = a + b;
    // 1/30 is 1000/30000, so the sum with 1001/30000 is 2001/30000 with nothing rounded.
    EXPECT_EQ(sum.timescale, 30000);
    EXPECT_EQ(sum.value, 2001);
    EXPECT_TRUE(lumo::sameTime(MediaTime::make(1, 30) + MediaTime::make(1, 30), MediaTime::make(2, 30)));
    EXPECT_TRUE(lumo::sameTime(MediaTime::make(-1, 30) + MediaTime::make(1, 30), MediaTime::zero()));
    EXPECT_LT(MediaTime::make(1, 31), MediaTime::make(1, 30));
    EXPECT_FALSE((MediaTime::invalid() + a).isValid());
    // An invalid time still has a place in the order, below even a large negative time, so sorting
    // stays defined.
    EXPECT_LT(MediaTime::invalid(), MediaTime::make(-100, 1));
    EXPECT_GT(MediaTime::positiveInfinity(), MediaTime::make(1LL << 50, 1));
}
