// Counts, byte counts, durations and percentages as display text, over their
// boundaries.

#include "format/ByteCountFormatter.h"
#include "format/NumberFormatting.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumo;

namespace {
// Passing the locale explicitly keeps decimal marks, digit grouping and the place of the percent
// sign independent of the machine that runs the tests.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
}

TEST(NumberFormatting, CountTextSwitchesUnitsByLength) {
    // The minus sign counts towards the length: 12345 has five characters and stays plain, while
    // -12345 has six and becomes -1.23万. The six-character rows show two rounded decimals (12.3456
    // gives 12.35) and 1234567 shows one (123.4567 gives 123.5). The eight-character rows are cut
    // to whole units, so 1234.5678 gives 1234 and 9999.9999 does not round up to 10000. Nine
    // characters move on to 亿, and the rows of twelve or more give dots.
    const std::pair<int64_t, const char16_t*> rows[] = {
        {0, u"0"},
        {12345, u"12345"},
        {99999, u"99999"},
        {-1234, u"-1234"},
        {100000, u"10.00万"},
        {123456, u"12.35万"},
        {-12345, u"-1.23万"},
        {-99999, u"-10.00万"},
        {1234567, u"123.5万"},
        {12345678, u"1234万"},
        {99999999, u"9999万"},
        {-1234567, u"-123万"},
        {100000000, u"1.00亿"},
        {123456789, u"1.23亿"},
        {1234567890, u"12.35亿"},
        {12345678901, u"123亿"},
        {99999999999, u"999亿"},
        {999999999999, u"......"},
        {std::numeric_limits<int64_t>::max(), u"......"},
        {std::numeric_limits<int64_t>::min(), u"......"},
    };
    for (const auto& [value, expected] : rows) {
        // The rows share the assertion below, so the trace is what tells a failing row from the
        // others.
        SCOPED_TRACE(value);
        // The expected texts hold Chinese characters, which Latin-1 cannot represent, hence UTF-16
        // here and fromLatin1 in the plain tables further down.
        EXPECT_EQ(countText(value), QString::fromUtf16(expected));
    }
}

TEST(NumberFormatting, DurationsSplitAndWrite) {
    // 3725 is 1 × 3600 + 2 × 60 + 5.
    const HoursMinutesSeconds parts = hoursMinutesSeconds(3725);
    EXPECT_EQ(parts.hours, 1);
    EXPECT_EQ(parts.minutes, 2);
    EXPECT_EQ(parts.seconds, 5);
    // The sign goes into all three parts, as C++ division truncates toward zero: -3725 / 3600 is
    // -1 with -125 left, which splits into -2 and -5. The parts therefore still add up to the
    // input.
    const HoursMinutesSeconds negative = hoursMinutesSeconds(-3725);
    EXPECT_EQ(negative.hours, -1);
    EXPECT_EQ(negative.minutes, -2);
    EXPECT_EQ(negative.seconds, -5);
    EXPECT_EQ(daysInSeconds(2), 172800.0);

    // Fractions of a second are cut, so 59.99 stays at 59. Hours neither wrap at 24 nor stop at
    // two digits: 360000 s is 100 hours. The third column leaves the hours out, so 3725 reads
    // 02:05 there and 360000 reads 00:00. NaN and infinity must be caught before a conversion to
    // an integer, which C++ leaves undefined for them.
    const std::tuple<double, const char*, const char*> clocks[] = {
        {0, "00:00:00", "00:00"},
        {59.99, "00:00:59", "00:59"},
        {3725, "01:02:05", "02:05"},
        {3725.9, "01:02:05", "02:05"},
        {360000, "100:00:00", "00:00"},
        {std::nan(""), "00:00:00", "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00:00", "00:00"},
    };
    for (const auto& [seconds, clock, minuteSecond] : clocks) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(clockText(seconds), QString::fromLatin1(clock));
        EXPECT_EQ(minuteSecondText(seconds), QString::fromLatin1(minuteSecond));
    }
}

TEST(NumberFormatting, PlayTimeTextForEveryIntegerType) {
    // Milliseconds are cut to whole seconds, so 999 is still 0:00 and 3599999 is 59:59. The hour
    // field appears from 3600000 on, the leading field has no padding, and a negative time reads
    // as zero.
    const std::pair<int64_t, const char*> rows[] = {
        {-5, "0:00"},      {0, "0:00"},          {999, "0:00"},          {1000, "0:01"},
        {65000, "1:05"},   {3599999, "59:59"},   {3600000, "1:00:00"},   {3725000, "1:02:05"},
        {360000000, "100:00:00"},
    };
    for (const auto& [milliseconds, expected] : rows) {
        SCOPED_TRACE(milliseconds);
        EXPECT_EQ(playTimeText(milliseconds), QString::fromLatin1(expected));
        // The largest row, 360000000, is below 2^31, so the narrowing keeps the value of each row.
        EXPECT_EQ(playTimeText(static_cast<int32_t>(milliseconds)), QString::fromLatin1(expected));
        // As an unsigned value -5 would wrap to nearly 2^64 and stand for a huge time instead of
        // 0:00.
        if (milliseconds >= 0) {
            EXPECT_EQ(playTimeText(static_cast<uint64_t>(milliseconds)), QString::fromLatin1(expected));
        }
    }
    // 2^64 - 1 ms is 18446744073709551 whole seconds: 5124095576030 hours and 1551 s, which is
    // 25:51. A detour through a signed 64-bit integer would turn the input into -1 and give 0:00.
    EXPECT_EQ(playTimeText(std::numeric_limits<uint64_t>::max()), u"5124095576030:25:51");
    EXPECT_EQ(playTimeText(static_cast<int8_t>(-1)), u"0:00");
    // 65000 fits uint16_t but not int16_t, so it must be widened without being read as signed.
    EXPECT_EQ(playTimeText(static_cast<uint16_t>(65000)), u"1:05");
}

TEST(NumberFormatting, GroupedAndFixedTexts) {
    // Digits are grouped by four from the right, and the sign stays with the first group. The
    // smallest int64_t is the hard case: its magnitude, 9223372036854775808, does not fit int64_t,
    // so simply negating the value would overflow.
    const std::pair<int64_t, const char*> grouped[] = {
        {0, "0"}, {1234, "1234"}, {12345, "1 2345"}, {123456789, "1 2345 6789"}, {-12345678, "-1234 5678"},
        {std::numeric_limits<int64_t>::min(), "-922 3372 0368 5477 5808"},
    };
    for (const auto& [value, expected] : grouped) {
        SCOPED_TRACE(value);
        EXPECT_EQ(groupedText(value), QString::fromLatin1(expected));
    }
    EXPECT_EQ(formattedText(1.5), u"1.500000");
    // 1572864 / 1048576 is 1.5, so this text counts in binary megabytes, unlike the default byte
    // counts further down.
    EXPECT_EQ(megabytesText(1572864), u"1.5 MB");
    EXPECT_EQ(megabytesText(0), u"0.0 MB");
    EXPECT_EQ(kBytesPerGigabyte, 1073741824);
    EXPECT_EQ(kBytesPerMegabyte, 1048576);
    EXPECT_EQ(kBytesPerKilobyte, 1024);
}

TEST(NumberFormatting, RoundingAndTruncatingToPlaces) {
    // Halves move away from zero. Rounding to the even neighbour would give 2 and -2 here.
    EXPECT_EQ(rounded(2.5, 0), 3.0);
    EXPECT_EQ(rounded(-2.5, 0), -3.0);
    EXPECT_DOUBLE_EQ(rounded(1.2345, 2), 1.23);
    // Negative places round to the left of the decimal point: with -2 the unit is 100, so 1234.5
    // becomes 12 hundreds.
    EXPECT_DOUBLE_EQ(rounded(1234.5, -2), 1200.0);
    EXPECT_DOUBLE_EQ(truncated(2.789, 2), 2.78);
    // The cut goes toward zero. Rounding down would give -2.79.
    EXPECT_DOUBLE_EQ(truncated(-2.789, 2), -2.78);
    // Beyond 64-bit integers a double has no fraction left to cut.
    EXPECT_EQ(truncated(1e300, 2), 1e300);
    // NaN compares unequal even to itself, so an equality check could not pass.
    EXPECT_TRUE(std::isnan(truncated(std::nan(""), 1)));
}

TEST(NumberFormatting, PercentTextKeepsExactlyTheFractionDigits) {
    struct Row {
        double fraction;
        int digits;
        QLocale locale;
        const char16_t* expected;
    };
    // The digit count is kept exactly, trailing zeros included: 0.5 with two digits is 50.00%. The
    // locale decides the rest. English groups 1234.5 with a comma, German uses a decimal comma and
    // a no-break space before the sign, and Turkish puts the sign first. NaN gives a fixed text
    // rather than a number.
    const Row rows[] = {
        {0.256, 1, kEnglish, u"25.6%"},
        {0, 0, kEnglish, u"0%"},
        {1, 0, kEnglish, u"100%"},
        {0.5, 2, kEnglish, u"50.00%"},
        {-0.1, 1, kEnglish, u"-10.0%"},
        {12.345, 1, kEnglish, u"1,234.5%"},
        {0.256, 1, QLocale(QLocale::Chinese, QLocale::China), u"25.6%"},
        {0.256, 1, QLocale(QLocale::German, QLocale::Germany), u"25,6\u00a0%"},
        {0.256, 1, QLocale(QLocale::Turkish, QLocale::Turkey), u"%25,6"},
        {std::nan(""), 1, kEnglish, u"Formatting Error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fraction);
        EXPECT_EQ(percentText(row.fraction, row.digits, row.locale), QString::fromUtf16(row.expected));
    }
    // The export progress arrives as a single-precision fraction.
    EXPECT_EQ(percentText(0.256f, 1, kEnglish), u"25.6%");
}

TEST(ByteCountFormatting, PicksTheLargestUnitReached) {
    // Units grow by factors of 1000, and the unit is settled after rounding: 999999 would round to
    // 1000 KB and so becomes 1 MB. The decimals shown grow with the unit: none for KB (1499 is 1
    // KB), one for MB (1550000 is 1.6 MB) and two for GB (2.14). Trailing zeros are dropped, as in
    // 1 TB.
    const std::pair<int64_t, const char*> rows[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {999999, "1 MB"},
        {1000000, "1 MB"},
        {1500000, "1.5 MB"},
        {1550000, "1.6 MB"},
        {2140000000, "2.14 GB"},
        {1000000000000, "1 TB"},
        {-1500000, "-1.5 MB"},
        {std::numeric_limits<int64_t>::max(), "9.22 EB"},
    };
    for (const auto& [bytes, expected] : rows) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(byteCountText(bytes, kEnglish), QString::fromLatin1(expected));
        // Both functions must give the same text for the same count, so they share one table.
        EXPECT_EQ(byteSizeText(bytes, kEnglish), QString::fromLatin1(expected));
    }
}

TEST(ByteCountFormatting, RestrictedUnitsAndStyles) {
    ByteCountFormatter fileSizes(kEnglish);
    // Counts outside the allowed units stay in the nearest one: 500 bytes is 0 MB, and
    // 5000000000000 is 5,000 GB instead of 5 TB. Rounding can still lift a value from MB to GB, as
    // 999999999 shows.
    fileSizes.setAllowedUnits(ByteCountFormatter::UseMB | ByteCountFormatter::UseGB);
    const std::pair<int64_t, const char*> rows[] = {
        {0, "Zero MB"}, {500, "0 MB"}, {1500000, "1.5 MB"}, {999999999, "1 GB"},
        {2500000000, "2.5 GB"}, {5000000000000, "5,000 GB"},
    };
    for (const auto& [bytes, expected] : rows) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(fileSizes.string(bytes), QString::fromLatin1(expected));
    }
    // This replaces the word Zero with a digit. The setting stays on the object, as does the unit
    // restriction made above.
    fileSizes.setAllowsNonnumericFormatting(false);
    EXPECT_EQ(fileSizes.string(0), u"0 MB");
    fileSizes.setIncludesUnit(false);
    EXPECT_EQ(fileSizes.string(1500000), u"1.5");

    ByteCountFormatter memory(kEnglish);
    // The memory style divides by 1024: 1572864 / 1048576 is 1.5. Counted in decimal units the
    // same number would round to 1.6 MB.
    memory.setCountStyle(ByteCountFormatter::CountStyle::Memory);
    EXPECT_EQ(memory.string(1024), u"1 KB");
    EXPECT_EQ(memory.string(1572864), u"1.5 MB");
    EXPECT_EQ(ByteCountFormatter::string(1500000, ByteCountFormatter::CountStyle::File,
                                         QLocale(QLocale::German, QLocale::Germany)),
              u"1,5 MB");
}
