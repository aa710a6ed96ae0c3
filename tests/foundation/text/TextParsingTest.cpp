// Strict number parsing (signs, spaces, overflow), the first-integer scanner
// and timestamps read from text.

#include "text/TextParsing.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumo;

// Pins down the text-to-number helpers through tables of input and expected result. The strict
// functions must consume the whole string or answer nullopt, and their tables also feed the same
// input to a value-returning twin, which has to give the same number, or zero where the strict
// form refuses. The first-integer scanner is looser: it skips ahead to a digit and drops any sign
// on the way. Timestamps come last, compared against UTC dates so that the expected values don't
// depend on the machine's own time zone.
TEST(TextParsing, StrictSignedIntegers) {
    // nullopt keeps refused text apart from a real zero: "-0" parses to 0 while "-" is refused,
    // although int32Value gives 0 for both.
    const std::pair<const char*, std::optional<int32_t>> rows[] = {
        {"0", 0},
        {"007", 7},
        {"+42", 42},
        {"-42", -42},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"4 2", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"++1", std::nullopt},
        {"1e3", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"\xef\xbc\x91", std::nullopt},  // full-width digit one
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        // The last row is UTF-8 and has to arrive as one full-width digit. Read as Latin-1 it
        // would be three unrelated characters, and the row would no longer show that digits
        // outside ASCII are refused.
        const QString input = QString::fromUtf8(text);
        EXPECT_EQ(asInt32(input), expected);
        EXPECT_EQ(int32Value(input), expected.value_or(0));
        const auto wide = asInt64(input);
        // A refused row proves nothing about the 64-bit parser: 2147483648 is nullopt as int32_t
        // yet fits in int64_t. So the wide result is compared just where the narrow one exists.
        if (expected) {
            EXPECT_EQ(wide, int64_t{*expected});
        }
    }
    EXPECT_EQ(intValue(QStringLiteral("+42")), 42);
    EXPECT_EQ(intValue(QStringLiteral("4 2")), 0);
    // Both ends of the 64-bit range are accepted, and one step beyond either is refused, not
    // wrapped or clamped. The negative end lies one further from zero than the positive one, so a
    // parser that builds the magnitude first has to allow for that.
    EXPECT_EQ(asInt(QStringLiteral("9223372036854775807")), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(asInt64(QStringLiteral("-9223372036854775808")), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(asInt64(QStringLiteral("9223372036854775808")), std::nullopt);
    EXPECT_EQ(asInt64(QStringLiteral("-9223372036854775809")), std::nullopt);
    EXPECT_EQ(int64Value(QStringLiteral("-9223372036854775809")), 0);
}

TEST(TextParsing, StrictUnsignedIntegers) {
    // The value decides, not the minus sign: "-0" is 0, but "-1" is refused. 4294967295 is 2^32 -
    // 1, the last number that fits.
    const std::pair<const char*, std::optional<uint32_t>> rows[] = {
        {"0", 0u},          {"+7", 7u},           {"-0", 0u},
        {"-1", std::nullopt}, {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
        {" 5", std::nullopt}, {"5\n", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(asUInt32(QString::fromLatin1(text)), expected);
        EXPECT_EQ(uint32Value(QString::fromLatin1(text)), expected.value_or(0));
    }
    EXPECT_EQ(asUInt64(QStringLiteral("18446744073709551615")), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(asUInt(QStringLiteral("18446744073709551616")), std::nullopt);
    // A negative number falls back to 0 and must not wrap round to 2^64 - 5.
    EXPECT_EQ(uint64Value(QStringLiteral("-5")), 0u);
    EXPECT_EQ(uintValue(QStringLiteral("12")), 12u);
}

TEST(TextParsing, StrictFloatingNumbers) {
    const double infinity = std::numeric_limits<double>::infinity();
    // Unlike the integers, numbers out of range are not refused here: 1e400 becomes infinity and
    // 1e-400 becomes 0. The exponent alone doesn't settle it: 123456789e301 is about 1.2e309,
    // above the largest double of about 1.8e308, though 1e301 would fit. In hexadecimal the p
    // exponent is a power of two, so 0x1p-2 is 1/4.
    const std::pair<const char*, std::optional<double>> rows[] = {
        {"1.5", 1.5},
        {"+1.5", 1.5},
        {"-.5", -0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1E-3", 0.001},
        {"0x1p-2", 0.25},
        {"-0X10", -16.0},
        {"inf", infinity},
        {"-Infinity", -infinity},
        {"1e400", infinity},
        {"-1e400", -infinity},
        {"123456789e301", infinity},
        {"1e-400", 0.0},
        {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000001",
         0.0},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1,5", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"0x", std::nullopt},
        {"e5", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(asDouble(QString::fromLatin1(text)), expected);
        EXPECT_EQ(doubleValue(QString::fromLatin1(text)), expected.value_or(0.0));
    }
    // NaN is unequal to itself, so a table row compared with EXPECT_EQ could not pass. The
    // assertion guards the dereference that follows.
    const auto notANumber = asDouble(QStringLiteral("nan"));
    ASSERT_TRUE(notANumber.has_value());
    EXPECT_TRUE(std::isnan(*notANumber));
    // 1e39 is an ordinary double but exceeds the largest float, about 3.4e38, so it becomes
    // infinity and not nullopt.
    EXPECT_EQ(asFloat(QStringLiteral("1e39")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(asFloat(QStringLiteral("0.25")), 0.25f);
    EXPECT_EQ(floatValue(QStringLiteral("x")), 0.0f);
}

TEST(TextParsing, FirstIntegerSkipsToTheFirstDigit) {
    // -1 means that no digit was found. It can't be mistaken for a parsed number, because a minus
    // sign is skipped like other text: "a-5" gives 5. Too many digits clamp to the maximum, where
    // the strict parsers would refuse.
    const std::pair<const char*, qint64> rows[] = {
        {"a-5", 5},
        {"x12y34", 12},
        {"007", 7},
        {"abc", -1},
        {"", -1},
        {"-", -1},
        {"99999999999999999999", std::numeric_limits<qint64>::max()},
        {"\xd9\xa3\xd9\xa4", 34},  // Arabic-Indic digits three and four
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(firstInteger(QString::fromUtf8(text)), expected);
    }
}

TEST(TextParsing, TimestampsFromText) {
    EXPECT_FALSE(timestampDate(QStringLiteral("0")).has_value());
    EXPECT_FALSE(timestampDate(QStringLiteral("-5")).has_value());
    EXPECT_FALSE(timestampDate(QStringLiteral("abc")).has_value());
    // asDouble accepts "inf" and "nan", so a successful parse is not enough to make a date; 1e300
    // is finite and still has to be turned down.
    EXPECT_FALSE(timestampDate(QStringLiteral("inf")).has_value());
    EXPECT_FALSE(timestampDate(QStringLiteral("nan")).has_value());
    EXPECT_FALSE(timestampDate(QStringLiteral("1e300")).has_value());
    EXPECT_EQ(timestampDate(QStringLiteral("1700000000")), QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
    // The fraction survives as milliseconds: .5 of a second is 500 ms.
    EXPECT_EQ(timestampDate(QStringLiteral("1700000000.5")),
              QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20, 500), Qt::UTC));

    // Formatting takes its zone from this context; with the machine's local zone the expected hour
    // could shift.
    const LocaleContext utc = LocaleContext::fixed(QDateTime::currentDateTimeUtc(), QTimeZone::utc());
    EXPECT_EQ(timestampText(QStringLiteral("1700000000"), QStringLiteral("yyyy-MM-dd HH:mm:ss"), utc),
              u"2023-11-14 22:13:20");
    EXPECT_FALSE(timestampText(QStringLiteral("-1"), QStringLiteral("yyyy"), utc).has_value());
}
