// Date patterns written and read in a fixed locale and time zone, and the date
// helpers built on them.

#include "format/DateFormatter.h"
#include "format/DateHelpers.h"
#include "text/TextParsing.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// The two zones differ by thirteen hours in January, +08:00 against -05:00, so one moment often
// falls on different days. New York also changes its clocks in the year, which the tests on gaps
// and day shifts need.
const QTimeZone kShanghai("Asia/Shanghai");
const QTimeZone kNewYork("America/New_York");
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kChinese(QLocale::Chinese, QLocale::China);

// Fixes moment, zone and locale together, so that results do not depend on the clock or settings
// of the machine. The default locale is English; tests of Chinese texts pass theirs.
LocaleContext shanghai(const QLocale& locale = kEnglish) {
    return LocaleContext::fixed(QDateTime(QDate(2024, 5, 15), QTime(10, 0), kShanghai), kShanghai, locale);
}

LocaleContext newYork() {
    return LocaleContext::fixed(QDateTime(QDate(2024, 5, 15), QTime(10, 0), kNewYork), kNewYork, kEnglish);
}

QDateTime local(int year, int month, int day, int hour, int minute, int second, const QTimeZone& zone,
                int millisecond = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), zone);
}

}  // namespace

TEST(DateFormatter, WritesPatternsInTheContextZoneAndLocale) {
    // An afternoon hour with single-digit month, day, minute and second: 15 and 3 tell the 24-hour
    // from the 12-hour letters, and padded fields differ from unpadded ones.
    const QDateTime moment = local(2024, 1, 2, 15, 4, 5, kShanghai, 678);
    struct Row {
        const char* pattern;
        QLocale locale;
        const char* expected;
    };
    // Text in single quotes is copied as it stands, and a doubled quote inside it gives one quote.
    // Letters outside quotes are fields, characters such as 月 are copied. The row with five zone
    // patterns shows that the same offset is written with or without colon and minutes, depending
    // on the letter and its count.
    const Row rows[] = {
        {"yyyyMMddHHmmss", kEnglish, "20240102150405"},
        {"yyyy-MM-dd HH:mm:ss.SSS", kEnglish, "2024-01-02 15:04:05.678"},
        {"yy-M-d H:m:s", kEnglish, "24-1-2 15:4:5"},
        {"MM月dd日 HH:mm", kEnglish, "01月02日 15:04"},
        {"h:mm a", kEnglish, "3:04 PM"},
        {"hh 'o''clock' K k", kEnglish, "03 o'clock 3 15"},
        {"EEE, MMM d", kEnglish, "Tue, Jan 2"},
        {"EEEE MMMM", kEnglish, "Tuesday January"},
        {"EEEE", kChinese, "星期二"},
        {"D", kEnglish, "2"},
        {"Z|ZZZZZ|XXX|x|z", kEnglish, "+0800|+08:00|+08:00|+08|GMT+8"},
        {"'yyyy'", kEnglish, "yyyy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(DateFormatter(QString::fromUtf8(row.pattern), shanghai(row.locale)).string(moment),
                  QString::fromUtf8(row.expected));
    }
    // The same moment in another zone.
    EXPECT_EQ(DateFormatter(QStringLiteral("yyyy-MM-dd HH:mm Z"), newYork()).string(moment), u"2024-01-02 02:04 -0500");
    // An invalid moment gives an empty text, not a text with placeholder fields.
    EXPECT_EQ(DateFormatter(QStringLiteral("yyyy"), newYork()).string(QDateTime()), QString());
}

TEST(DateFormatter, ReadsWhatItWrites) {
    const char* patterns[] = {"yyyyMMddHHmmss", "yyyy-MM-dd HH:mm:ss", "MM月dd日 yyyy HH:mm:ss", "h:mm:ss a, MMM d yyyy",
                              "EEEE d MMMM yyyy HH:mm:ss", "yyyy-MM-dd'T'HH:mm:ss.SSSZ"};
    // No moment has milliseconds, since five of the six patterns would lose them and the
    // comparison would fail. In New York, noon on 29 February becomes 23:00 on the 28th, so the
    // trip back has to cross a date line as well.
    const QDateTime moments[] = {local(2024, 1, 2, 3, 4, 5, kShanghai), local(1999, 12, 31, 23, 59, 59, kShanghai),
                                 local(2024, 2, 29, 12, 0, 0, kShanghai), local(2024, 7, 4, 0, 0, 1, kShanghai)};
    for (const char* pattern : patterns) {
        for (const QDateTime& moment : moments) {
            SCOPED_TRACE(std::string(pattern) + " " + moment.toString(Qt::ISODate).toStdString());
            // The Chinese context makes the reader understand its own month, weekday and half-day
            // names. Equality of QDateTime compares moments, so a result in New York time still
            // equals the Shanghai original.
            for (const LocaleContext& context : {shanghai(), shanghai(kChinese), newYork()}) {
                const DateFormatter formatter(QString::fromUtf8(pattern), context);
                const auto back = formatter.date(formatter.string(moment));
                // A failure ends the whole test here, before the empty optional could be
                // dereferenced.
                ASSERT_TRUE(back.has_value()) << formatter.string(moment).toStdString();
                EXPECT_EQ(*back, moment);
            }
        }
    }
}

TEST(DateFormatter, ReadsStrictly) {
    const LocaleContext context = shanghai();
    struct Row {
        const char* pattern;
        const char* text;
        std::optional<QDateTime> expected;
    };
    // Fields that the pattern lacks are filled from 1 January 1970, midnight. A single digit is
    // accepted between separators, but fields that touch need their full width: 2024012 leaves one
    // digit for the day and is refused. An offset in the text overrides the context's zone, so
    // 00:00+0100 is 23:00 UTC on the day before. For two-digit years, 30 becomes 2030 and 60
    // becomes 1960.
    const Row rows[] = {
        {"yyyy-MM-dd", "2024-03-01", local(2024, 3, 1, 0, 0, 0, kShanghai)},
        {"yyyy-MM-dd", "2024-3-1", local(2024, 3, 1, 0, 0, 0, kShanghai)},
        {"yyyy-MM-dd", "2006-02-29", std::nullopt},
        {"yyyy-MM-dd", "2024-02-30", std::nullopt},
        {"yyyy-MM-dd", "2024-13-01", std::nullopt},
        {"yyyy-MM-dd", "2024-00-10", std::nullopt},
        {"yyyy-MM-dd", "2024-01-01 ", std::nullopt},
        {"yyyy-MM-dd", " 2024-01-01", std::nullopt},
        {"yyyy-MM-dd", "2024/01/01", std::nullopt},
        {"yyyy-MM-dd", "", std::nullopt},
        {"HH:mm:ss", "24:00:00", std::nullopt},
        {"HH:mm:ss", "23:60:00", std::nullopt},
        {"HH:mm", "07:30", local(1970, 1, 1, 7, 30, 0, kShanghai)},
        {"yyyyMMdd", "20240102", local(2024, 1, 2, 0, 0, 0, kShanghai)},
        {"yyyyMMdd", "2024012", std::nullopt},
        {"h a", "12 AM", local(1970, 1, 1, 0, 0, 0, kShanghai)},
        {"h a", "12 pm", local(1970, 1, 1, 12, 0, 0, kShanghai)},
        {"h a", "13 PM", std::nullopt},
        {"MMM d, yyyy", "Feb 29, 2024", local(2024, 2, 29, 0, 0, 0, kShanghai)},
        {"yyyy-MM-dd HH:mmZ", "2024-01-01 00:00+0100", QDateTime(QDate(2023, 12, 31), QTime(23, 0), Qt::UTC)},
        {"yyyy-MM-dd HH:mmXXX", "2024-01-01 00:00Z", QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC)},
        {"yy-MM-dd", "30-01-01", local(2030, 1, 1, 0, 0, 0, kShanghai)},
        {"yy-MM-dd", "60-01-01", local(1960, 1, 1, 0, 0, 0, kShanghai)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.pattern) + " <- " + row.text);
        // Two optionals are equal if both are empty or both hold equal moments, so one comparison
        // covers accepted and refused texts.
        EXPECT_EQ(DateFormatter(QString::fromUtf8(row.pattern), context).date(QString::fromUtf8(row.text)),
                  row.expected);
    }
    // The text-level entry point is the same reader.
    EXPECT_EQ(date(QStringLiteral("2024-03-01"), QStringLiteral("yyyy-MM-dd"), context),
              local(2024, 3, 1, 0, 0, 0, kShanghai));
}

TEST(DateFormatter, SkippedWallClockTimesLandAfterTheGap) {
    // New York skipped 02:00-03:00 on 10 March 2024.
    const auto parsed = DateFormatter(QStringLiteral("yyyy-MM-dd HH:mm"), newYork()).date(QStringLiteral("2024-03-10 02:30"));
    ASSERT_TRUE(parsed.has_value());
    // The missing time is read with the offset in force before the gap: 02:30 at -05:00 is 07:30
    // UTC, which clocks in New York showed as 03:30.
    EXPECT_EQ(*parsed, QDateTime(QDate(2024, 3, 10), QTime(7, 30), Qt::UTC));
}

TEST(DateHelpers, WeekdayNamesFollowTheLocalDay) {
    const char16_t* names[] = {u"星期日", u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六"};
    // 7 January 2024 was a Sunday.
    for (int offset = 0; offset < 7; ++offset) {
        SCOPED_TRACE(offset);
        const QDateTime noon = local(2024, 1, 7 + offset, 12, 0, 0, kShanghai);
        // The context's locale is English here, yet Chinese names are expected: the context
        // contributes the zone, not the language of the names.
        EXPECT_EQ(weekdayName(noon, shanghai()), QString::fromUtf16(names[offset]));
    }
    // 23:30 on Sunday in New York is already Monday in Shanghai.
    const QDateTime lateSunday = local(2024, 1, 7, 23, 30, 0, kNewYork);
    // The context's zone decides the day, not the zone the moment was built in. 23:30 at -05:00 is
    // 12:30 on Monday at +08:00.
    EXPECT_EQ(weekdayName(lateSunday, newYork()), u"星期日");
    EXPECT_EQ(weekdayName(lateSunday, shanghai()), u"星期一");
    EXPECT_EQ(weekdayName(QDateTime(), shanghai()), QString());
}

TEST(DateHelpers, YearsEarlierKeepTheCalendarDayOrFallBackToFixedDays) {
    const LocaleContext context = shanghai();
    const QDateTime leapDay = local(2024, 2, 29, 15, 30, 0, kShanghai);
    const QDateTime firstOfMarch = local(2024, 3, 1, 15, 30, 0, kShanghai);
    // 2006 has no 29 February, so the result is 18 times 365 days back: 6570 times 86,400 is
    // 567,648,000 seconds. This route keeps the time of day, whereas a date that exists in the
    // target year comes back as local midnight, as the next check shows.
    EXPECT_EQ(eighteenYearsEarlier(leapDay, context), leapDay.addSecs(-567648000));
    EXPECT_EQ(eighteenYearsEarlier(firstOfMarch, context), local(2006, 3, 1, 0, 0, 0, kShanghai));
    EXPECT_EQ(twentyFiveYearsEarlier(leapDay, context), leapDay.addSecs(-788400000));
    EXPECT_EQ(twentyFiveYearsEarlier(firstOfMarch, context), local(1999, 3, 1, 0, 0, 0, kShanghai));
    // 1924 was a leap year.
    EXPECT_EQ(hundredYearsEarlier(leapDay, context), local(1924, 2, 29, 0, 0, 0, kShanghai));
    // An invalid moment takes the fixed-days route, 36,500 days of 86,400 seconds, and stays
    // invalid.
    EXPECT_EQ(hundredYearsEarlier(QDateTime(), context), QDateTime().addSecs(-3153600000LL));
}

TEST(DateHelpers, PartsTimestampsAndShifts) {
    const LocaleContext context = shanghai();
    const QDateTime moment = local(2024, 1, 2, 3, 4, 5, kShanghai, 250);
    EXPECT_EQ(string(moment, QStringLiteral("yyyyMMddHHmmss"), context), u"20240102030405");
    const DateTimeParts parts = dateTimeParts(moment, context);
    EXPECT_EQ(parts.year, 2024);
    EXPECT_EQ(parts.month, 1);
    EXPECT_EQ(parts.day, 2);
    EXPECT_EQ(parts.hour, 3);
    EXPECT_EQ(parts.minute, 4);
    EXPECT_EQ(parts.second, 5);
    // The 250 milliseconds of the moment, expressed in nanoseconds.
    EXPECT_EQ(components(moment, context).nanosecond, 250000000);
    EXPECT_EQ(year(moment, newYork()), 2024);
    EXPECT_FALSE(year(QDateTime(), context).has_value());

    EXPECT_DOUBLE_EQ(timestamp(QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20, 500), Qt::UTC)), 1700000000.5);
    // The result is a shifted moment, not the same one in another zone: eight hours are added and
    // the value is still compared as UTC. It shows the Shanghai clock when read as UTC and should
    // not be converted again.
    EXPECT_EQ(localTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), kShanghai),
              QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC));
    // Fractions of a second are kept to the millisecond, in both directions.
    EXPECT_EQ(addingSeconds(moment, 1.5), moment.addMSecs(1500));
    EXPECT_EQ(addingSeconds(moment, -0.25), moment.addMSecs(-250));

    // A day is 86,400 seconds: across the spring change the clock moves an hour on.
    const QDateTime beforeChange = local(2024, 3, 9, 12, 0, 0, kNewYork);
    EXPECT_EQ(addingDays(beforeChange, 1).toTimeZone(kNewYork).time(), QTime(13, 0));
    EXPECT_EQ(addingDays(beforeChange, -2), beforeChange.addSecs(-172800));
}

TEST(DateHelpers, SpanTextUsesOneUnit) {
    const QDateTime start = local(2024, 1, 1, 0, 0, 0, kShanghai);
    struct Row {
        qint64 seconds;
        const char* english;
        const char16_t* chinese;
    };
    // The largest unit that fits is used and the rest is cut off, not rounded: 3 hours 59 minutes
    // stay 3 hours, and a day with 5 hours is 1 day. Days are the largest unit, so 40 days do not
    // become a month. An end before the start gives a negative number. English has a singular for
    // 1, while the Chinese texts keep one form.
    const Row rows[] = {
        {0, "0 seconds", u"0秒钟"},
        {1, "1 second", u"1秒钟"},
        {59, "59 seconds", u"59秒钟"},
        {60, "1 minute", u"1分钟"},
        {3 * 3600, "3 hours", u"3小时"},
        {3 * 3600 + 59 * 60, "3 hours", u"3小时"},
        {86400 + 5 * 3600, "1 day", u"1天"},
        {40 * 86400, "40 days", u"40天"},
        {-2 * 3600, "-2 hours", u"-2小时"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(spanText(start, start.addSecs(row.seconds), shanghai()), QString::fromLatin1(row.english));
        EXPECT_EQ(spanText(start, start.addSecs(row.seconds), shanghai(kChinese)), QString::fromUtf16(row.chinese));
    }
    // Without a valid end there is no span, so the answer is nothing instead of a text for zero.
    EXPECT_FALSE(spanText(start, QDateTime(), shanghai()).has_value());
}
