/*
 * Splits, shifts and describes dates. Helpers whose result depends on locale or time zone take a
 * LocaleContext, while timestamp, addingSeconds and addingDays work on the instant alone.
 * components does the split that year and dateTimeParts pass on. The three functions that go back
 * a number of years share sameDayYearsEarlier, which writes the wanted day as text and lets
 * DateFormatter read it back.
 */
#include "format/DateHelpers.h"

#include "format/DateFormatter.h"

#include <cmath>

namespace lumo {
namespace {

// The strict reading decides whether the day exists: 2024-02-29 less 18 years becomes
// "2006-02-29", which is refused, so the fallback of 18 × 365 days gives 2006-03-05. The fallback
// carries the time of day along, whereas a day that was read starts at midnight. An invalid date
// has no year and takes the fallback too, where addSecs leaves it invalid.
QDateTime sameDayYearsEarlier(const QDateTime& date, int years, qint64 fallbackSeconds, const LocaleContext& context) {
    const auto receiverYear = year(date, context);
    if (receiverYear) {
        const QString day = QString::number(*receiverYear - years) + u'-' + string(date, QStringLiteral("MM-dd"), context);
        if (const auto parsed = DateFormatter(QStringLiteral("yyyy-MM-dd"), context).date(day)) {
            return *parsed;
        }
    }
    return date.addSecs(fallbackSeconds);
}

}  // namespace

double timestamp(const QDateTime& date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

// The result is another instant marked as UTC: noon UTC with a zone at +08:00 gives 20:00 UTC.
// Passing it to a helper that applies a zone would count the offset twice.
QDateTime localTime(const QDateTime& date, const QTimeZone& systemZone) {
    return date.toUTC().addSecs(systemZone.offsetFromUtc(date));
}

QCalendar currentCalendar() {
    return QCalendar(QCalendar::System::Gregorian);
}

DateComponents components(const QDateTime& date, const LocaleContext& context) {
    if (!date.isValid()) {
        return {};
    }
    // The zone comes before the split, since one instant can fall on different days in two zones.
    const QDateTime local = context.inZone(date);
    const QDate day = local.date();
    const QTime time = local.time();
    return DateComponents{day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second(),
                          time.msec() * 1000000};
}

std::optional<int> year(const QDateTime& date, const LocaleContext& context) {
    return components(date, context).year;
}

DateTimeParts dateTimeParts(const QDateTime& date, const LocaleContext& context) {
    const DateComponents parts = components(date, context);
    return DateTimeParts{parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second};
}

QString weekdayName(const QDateTime& date, const LocaleContext& context) {
    // dayOfWeek is 0 for an invalid date, which the modulo below would turn into Sunday.
    if (!date.isValid()) {
        return {};
    }
    static const char16_t* const kNames[] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                             u"星期四", u"星期五", u"星期六"};
    // Qt numbers Monday 1 ... Sunday 7; the names follow Sunday 1 ... Saturday 7.
    const int weekday = context.inZone(date).date().dayOfWeek() % 7 + 1;
    return QString::fromUtf16(kNames[weekday - 1]);
}

QDateTime eighteenYearsEarlier(const QDateTime& date, const LocaleContext& context) {
    return sameDayYearsEarlier(date, 18, -567648000LL, context);
}

QDateTime twentyFiveYearsEarlier(const QDateTime& date, const LocaleContext& context) {
    return sameDayYearsEarlier(date, 25, -788400000LL, context);
}

// 100 × 365 × 86,400 seconds is beyond 32 bits, so the constant has to stay 64-bit.
QDateTime hundredYearsEarlier(const QDateTime& date, const LocaleContext& context) {
    return sameDayYearsEarlier(date, 100, -3153600000LL, context);
}

QString string(const QDateTime& date, const QString& format, const LocaleContext& context) {
    return DateFormatter(format, context).string(date);
}

// Rounds to whole milliseconds, the finest step QDateTime holds: 1.0004 seconds moves the date by
// 1000 ms.
QDateTime addingSeconds(const QDateTime& date, double seconds) {
    return date.addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

QDateTime addingDays(const QDateTime& date, qint64 days) {
    return date.addSecs(days * 86400);
}

std::optional<QString> spanText(const QDateTime& date, const QDateTime& other, const LocaleContext& context) {
    if (!date.isValid() || !other.isValid()) {
        return std::nullopt;
    }
    // The division drops part seconds toward zero and keeps the sign: other two hours before date
    // gives -7200, then "-2 hours".
    const qint64 seconds = (other.toMSecsSinceEpoch() - date.toMSecsSinceEpoch()) / 1000;
    struct Unit {
        qint64 seconds;
        const char* one;
        const char* many;
        const char16_t* chinese;
    };
    static const Unit kUnits[] = {{86400, "day", "days", u"天"},
                                  {3600, "hour", "hours", u"小时"},
                                  {60, "minute", "minutes", u"分钟"},
                                  {1, "second", "seconds", u"秒钟"}};
    // A span under one second matches no unit in the loop, so this default makes it "0 seconds".
    const Unit* chosen = &kUnits[3];
    // Largest unit first, by magnitude: 104,400 seconds (1 day 5 hours) stops at the day, and the
    // division below gives 1.
    for (const Unit& unit : kUnits) {
        if (std::llabs(seconds) >= unit.seconds) {
            chosen = &unit;
            break;
        }
    }
    const qint64 count = seconds / chosen->seconds;
    const QString number = context.locale.toString(count);
    if (context.locale.language() == QLocale::Chinese) {
        return number + QString::fromUtf16(chosen->chinese);
    }
    return number + u' ' + QString::fromLatin1(std::llabs(count) == 1 ? chosen->one : chosen->many);
}

}  // namespace lumo
