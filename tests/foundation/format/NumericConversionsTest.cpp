// Range-checked conversions between integer and floating types, the larger and
// smaller helpers, and numbers as decimal text, at the edges of each range.

#include "format/NumericConversions.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace lumo;

namespace {
// Comparisons with NaN are false, so the tests below expect it as an empty optional or as its text
// and do not compare it with itself.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(NumericConversions, IntegersKeepTheirValueOrGiveNothing) {
    // The low 32 bits of 2^40 are zero, so a plain cast to a 32-bit type would give 0, a wrong
    // value that looks harmless.
    constexpr int64_t big = int64_t{1} << 40;
    EXPECT_EQ(checkedConvert<int32_t>(int64_t{2147483647}), 2147483647);
    EXPECT_EQ(checkedConvert<int32_t>(int64_t{-2147483648LL}), std::numeric_limits<int32_t>::min());
    // 2^31 is the first value past the int32_t range. The two lines above hold its last valid
    // values, 2^31 - 1 and -2^31.
    EXPECT_EQ(checkedConvert<int32_t>(int64_t{2147483648LL}), std::nullopt);
    EXPECT_EQ(checkedConvert<int32_t>(-big), std::nullopt);
    EXPECT_EQ(checkedConvert<uint32_t>(int64_t{4294967295LL}), 4294967295U);
    EXPECT_EQ(checkedConvert<uint32_t>(int64_t{4294967296LL}), std::nullopt);
    // A plain cast would wrap -1 to 4294967295, which is itself a valid uint32_t, so the sign has
    // to be checked before the cast.
    EXPECT_EQ(checkedConvert<uint32_t>(-1), std::nullopt);
    // Sign checks both ways between the 64-bit types.
    EXPECT_EQ(checkedConvert<uint64_t>(int64_t{-1}), std::nullopt);
    EXPECT_EQ(checkedConvert<uint64_t>(std::numeric_limits<int64_t>::max()), 9223372036854775807ULL);
    // Reinterpreted as signed, 2^64 - 1 would become -1.
    EXPECT_EQ(checkedConvert<int64_t>(std::numeric_limits<uint64_t>::max()), std::nullopt);
    EXPECT_EQ(checkedConvert<int64_t>(uint64_t{9223372036854775807ULL}), std::numeric_limits<int64_t>::max());
    // 2^63 is one more than the largest int64_t, which the line above still accepts.
    EXPECT_EQ(checkedConvert<int64_t>(uint64_t{9223372036854775808ULL}), std::nullopt);
}

TEST(NumericConversions, FloatingValuesTruncateTowardZeroWithinRange) {
    // The three optionals hold the expected result for each target type, empty where the
    // conversion must give nothing.
    struct Row {
        const char* name;
        double value;
        std::optional<int64_t> asInt64;
        std::optional<uint64_t> asUInt64;
        std::optional<int32_t> asInt32;
    };
    // The range applies to the truncated value: -2147483648.5 is below the int32_t minimum but
    // cuts to exactly -2^31 and fits. The powers of two are the delicate upper edges. The largest
    // int64_t has no exact double and rounds up to 2^63, so a check such as value <= max would let
    // 2^63 through.
    const Row rows[] = {
        {"positive fraction", 2.9, 2, 2, 2},
        {"negative fraction", -2.9, -2, std::nullopt, -2},
        {"small negative", -0.5, 0, 0, 0},  // truncates to 0, which an unsigned type holds
        {"minus one", -1.0, -1, std::nullopt, -1},
        {"2^31 - 1", 2147483647.0, 2147483647, 2147483647U, 2147483647},
        {"2^31", 2147483648.0, 2147483648LL, 2147483648ULL, std::nullopt},
        {"-2^31 - 0.5", -2147483648.5, -2147483648LL, std::nullopt, std::numeric_limits<int32_t>::min()},
        {"2^63", 9223372036854775808.0, std::nullopt, 9223372036854775808ULL, std::nullopt},
        {"-2^63", -9223372036854775808.0, std::numeric_limits<int64_t>::min(), std::nullopt, std::nullopt},
        {"2^64", 18446744073709551616.0, std::nullopt, std::nullopt, std::nullopt},
        {"NaN", kNan, std::nullopt, std::nullopt, std::nullopt},
        {"infinity", kInf, std::nullopt, std::nullopt, std::nullopt},
        {"minus infinity", -kInf, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(checkedConvert<int64_t>(row.value), row.asInt64);
        EXPECT_EQ(checkedConvert<uint64_t>(row.value), row.asUInt64);
        EXPECT_EQ(checkedConvert<int32_t>(row.value), row.asInt32);
    }
    // Single precision: the largest float below 2^63 fits, 2^63 does not.
    EXPECT_EQ(checkedConvert<int64_t>(std::nextafter(9223372036854775808.0f, 0.0f)), 9223371487098961920LL);
    EXPECT_EQ(checkedConvert<int64_t>(9223372036854775808.0f), std::nullopt);
    // The fraction is cut first, which leaves 0, so the negative sign does not matter for an
    // unsigned target.
    EXPECT_EQ(checkedConvert<uint32_t>(-0.75f), 0U);
}

TEST(NumericConversions, ToFloatingTypes) {
    // 2^53 is the end of the range in which a double holds each integer exactly.
    EXPECT_EQ(checkedConvert<double>(int64_t{1} << 53), 9007199254740992.0);
    // 16777217 is 2^24 + 1 and needs 25 significant bits, while a float has 24. Lost precision is
    // accepted here. Only leaving the range gives nothing.
    EXPECT_EQ(checkedConvert<float>(16777217), 16777216.0f);  // the nearest float
    // A finite value beyond the float range, about 3.4e38, gives nothing, whereas an infinity two
    // lines below is carried over as an infinity.
    EXPECT_EQ(checkedConvert<float>(1e300), std::nullopt);
    EXPECT_EQ(checkedConvert<float>(kNan), std::nullopt);
    EXPECT_EQ(checkedConvert<float>(-kInf), -std::numeric_limits<float>::infinity());
    // Widening is exact, but 0.1f is not the double 0.1, so the expected value has to start from
    // the float too.
    EXPECT_EQ(checkedConvert<double>(0.1f), static_cast<double>(0.1f));
}

TEST(NumericConversions, LargerAndSmaller) {
    EXPECT_EQ(larger(3, -7), 3);
    EXPECT_EQ(smaller(3, -7), -7);
    // Naming the type turns the int literal 0 into an int64_t like the other argument.
    EXPECT_EQ(larger<int64_t>(std::numeric_limits<int64_t>::min(), 0), 0);
    EXPECT_EQ(smaller(2.5f, 2.25f), 2.25f);
    EXPECT_EQ(larger(-0.5, -0.25), -0.25);
    // The number wins over NaN. A bare comparison is false whenever NaN takes part, so its answer
    // would depend on the argument order. That is why smaller is tried with NaN on either side.
    EXPECT_EQ(larger(kNan, 1.0), 1.0);
    EXPECT_EQ(smaller(1.0, kNan), 1.0);
    EXPECT_EQ(smaller(kNan, 1.0), 1.0);
}

TEST(NumericConversions, DecimalText) {
    // The smallest int64_t cannot be written as one literal, because the minus applies to
    // 9223372036854775808, which is already too large for long long. Hence the subtraction.
    EXPECT_EQ(decimalText(int64_t{-9223372036854775807LL - 1}), u"-9223372036854775808");
    EXPECT_EQ(decimalText(std::numeric_limits<uint64_t>::max()), u"18446744073709551615");
    EXPECT_EQ(decimalText(42), u"42");
    EXPECT_EQ(decimalText(static_cast<int16_t>(-7)), u"-7");
    // Whole numbers keep a .0, and the digits are the shortest that identify the value. The
    // notation changes between 1e15 and 1e16 at the top and below 0.0001 at the bottom, with an
    // exponent of at least two digits.
    const std::pair<double, const char16_t*> doubles[] = {
        {0.0, u"0.0"},       {1.0, u"1.0"},       {0.1, u"0.1"},   {-2.5, u"-2.5"},
        {1e15, u"1000000000000000.0"},             {1e16, u"1e+16"}, {0.0001, u"0.0001"},
        {0.00001, u"1e-05"}, {kNan, u"nan"},      {-kInf, u"-inf"},
    };
    for (const auto& [value, text] : doubles) {
        EXPECT_EQ(decimalText(value), text) << value;
    }
    EXPECT_EQ(decimalText(0.1f), u"0.1");  // the shortest digits of the float, not of the double
    // A float changes to an exponent much earlier than a double: 2^24 already has one, while the
    // double 1e15 above is still written out.
    EXPECT_EQ(decimalText(16777216.0f), u"1.6777216e+07");
}
