#pragma once

#include "format/LocaleContext.h"

#include <QCalendar>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace lumo {

// Calendar fields of a date in the user's calendar and time zone; absent for an
// invalid date.
struct DateComponents {
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;
    std::optional<int> nanosecond;
};

struct DateTimeParts {
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    std::optional<int> hour;
    std::optional<int> minute;
    std::optional<int> second;
};

// Seconds since 1970-01-01 00:00:00 UTC.
double timestamp(const QDateTime& date);

// date moved by the system time zone's offset from GMT at that date, so that
// reading it as UTC shows the local wall-clock time.
QDateTime localTime(const QDateTime& date, const QTimeZone& systemZone = QTimeZone::systemTimeZone());

// The user's calendar (Gregorian).
QCalendar currentCalendar();

DateComponents components(const QDateTime& date, const LocaleContext& context = LocaleContext::current());
std::optional<int> year(const QDateTime& date, const LocaleContext& context = LocaleContext::current());
DateTimeParts dateTimeParts(const QDateTime& date, const LocaleContext& context = LocaleContext::current());

// "星期日" ... "星期六" for the local weekday; empty for an invalid date.
QString weekdayName(const QDateTime& date, const LocaleContext& context = LocaleContext::current());

// Midnight at the start of the same calendar day 18, 25 or 100 years earlier;
// when that day does not exist (29 February), date minus N × 365 days.
QDateTime eighteenYearsEarlier(const QDateTime& date, const LocaleContext& context = LocaleContext::current());
QDateTime twentyFiveYearsEarlier(const QDateTime& date, const LocaleContext& context = LocaleContext::current());
QDateTime hundredYearsEarlier(const QDateTime& date, const LocaleContext& context = LocaleContext::current());

// date written with a date pattern ("yyyyMMddHHmmss") in the user's locale and zone.
QString string(const QDateTime& date, const QString& format, const LocaleContext& context = LocaleContext::current());

QDateTime addingSeconds(const QDateTime& date, double seconds);
// Whole days of 86,400 seconds each, with no calendar or daylight-saving adjustment.
QDateTime addingDays(const QDateTime& date, qint64 days);

// The span from date to other in one unit (day, hour, minute or second) and the
// user's language: "3 hours", "1 day", "3小时". The larger units are kept and the
// rest dropped (1 day 5 hours is "1 day"). Nothing for an invalid date.
std::optional<QString> spanText(const QDateTime& date, const QDateTime& other,
                                const LocaleContext& context = LocaleContext::current());

}  // namespace lumo
