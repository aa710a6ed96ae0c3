// Unix timestamps as texts, with the relative-time buckets measured from a
// fixed "now" in a fixed zone.

#include "format/TimestampFormatting.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumo;

namespace {

// The zone is eight hours ahead of UTC for the dates used here, which is why second 1 of the epoch
// reads 08:00:01 below.
const QTimeZone kShanghai("Asia/Shanghai");

// Wednesday 15 May 2024, 10:00 in Shanghai.
LocaleContext wednesdayMorning() {
    // Both the moment and the zone are pinned, so the expected texts depend neither on the day the
    // tests run nor on the machine's zone.
    return LocaleContext::fixed(QDateTime(QDate(2024, 5, 15), QTime(10, 0), kShanghai), kShanghai);
}

// Turns a Shanghai wall-clock time into Unix seconds. A double holds whole seconds of this size
// exactly, so the bucket edges below are not blurred.
double at(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kShanghai).toSecsSinceEpoch();
}

}  // namespace

TEST(TimestampFormatting, RelativeTimeBuckets) {
    const LocaleContext context = wednesdayMorning();
    // The buckets are measured from the last second of today, not from 10:00. Counted from 10:00,
    // yesterday 23:00 would be only 11 hours away and would fall in today's bucket.
    const double endOfToday = at(2024, 5, 15, 23, 59, 59);
    // With d as the distance in seconds, d below 86400 gives the time, below 172800 yesterday,
    // below 604800 the weekday, below 31536000 month and day, and anything further the full date.
    // Each limit belongs to the next bucket: 604799 still shows a weekday, 604800 a date. Tomorrow
    // at 10:00 lies 36001 s after the end of today and so shows the time alone.
    const std::pair<double, const char16_t*> rows[] = {
        {0, u""},
        {-1, u""},
        {at(2024, 5, 15, 9, 0), u"09:00"},
        {at(2024, 5, 15, 0, 0), u"00:00"},                 // 86,399 s before the end of today
        {endOfToday - 86400, u"昨天 23:59"},               // exactly one day
        {at(2024, 5, 14, 23, 0), u"昨天 23:00"},
        {at(2024, 5, 14, 0, 30), u"昨天 00:30"},
        {endOfToday - 172800, u"星期一 23:59"},            // exactly two days
        {at(2024, 5, 12, 9, 15), u"星期日 09:15"},
        {endOfToday - 604799, u"星期四 00:00"},
        {endOfToday - 604800, u"05月08日 23:59"},          // exactly a week
        {at(2024, 5, 5, 9, 15), u"05月05日 09:15"},
        {endOfToday - 31535999, u"05月17日 00:00"},
        {endOfToday - 31536000, u"2023-05-16 23:59"},      // exactly 365 days
        {at(2020, 2, 29, 8, 5), u"2020-02-29 08:05"},
        // The distance is absolute: tomorrow morning counts as within a day.
        {at(2024, 5, 16, 10, 0), u"10:00"},
        {at(2024, 5, 18, 10, 0), u"星期六 10:00"},
        {std::nan(""), u""},
    };
    for (const auto& [seconds, expected] : rows) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(relativeTimeText(seconds, context), QString::fromUtf16(expected));
    }
}

TEST(TimestampFormatting, DateTextsNeedAPositiveTimestamp) {
    const LocaleContext context = wednesdayMorning();
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(dateText(0, pattern, context), QString());
    EXPECT_EQ(dateText(-5, pattern, context), QString());
    EXPECT_EQ(dateText(1, pattern, context), u"1970-01-01 08:00:01");
    EXPECT_EQ(dateText(int64_t{1700000000}, pattern, context), u"2023-11-15 06:13:20");
    EXPECT_EQ(dateText(uint32_t{1700000000}, pattern, context), u"2023-11-15 06:13:20");
    EXPECT_EQ(dateText(-1.0, pattern, context), QString());
    EXPECT_EQ(dateText(0.0, pattern, context), QString());
    // The check is for more than zero, not for at least one second, so 0.5 is formatted. The
    // pattern has no field for the fraction.
    EXPECT_EQ(dateText(0.5, pattern, context), u"1970-01-01 08:00:00");
    EXPECT_EQ(dateText(1700000000.0, pattern, context), u"2023-11-15 06:13:20");
    // The weekday is taken in the context's zone and put before the formatted text. In UTC this
    // moment still falls on Tuesday.
    EXPECT_EQ(weekdayDateText(1700000000.0, QStringLiteral("HH:mm"), context), u"星期三 06:13");
    EXPECT_EQ(weekdayDateText(0.0, QStringLiteral("HH:mm"), context), QString());

    // The same timestamp reads 06:13:20 on the 15th in Shanghai.
    EXPECT_EQ(date(1700000000.0), QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC));
    // Unlike the date texts, this conversion accepts times before 1970 and keeps the fraction:
    // half a second before the epoch ends in 500 ms.
    EXPECT_EQ(date(-0.5), QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), Qt::UTC));
    EXPECT_FALSE(date(std::nan("")).isValid());
    // 1e300 seconds is beyond what a QDateTime can hold, so the result is invalid rather than an
    // arbitrary date.
    EXPECT_FALSE(date(1e300).isValid());
}
