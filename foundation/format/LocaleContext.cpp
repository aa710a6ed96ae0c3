/*
 * Builds the locale, zone and clock that the formatting helpers read; current() asks the system
 * clock at each call, while fixed() keeps returning one captured UTC reading.
 */
#include "format/LocaleContext.h"

namespace lumo {

LocaleContext LocaleContext::current() {
    return LocaleContext{QLocale(), QTimeZone::systemTimeZone(), [] { return QDateTime::currentDateTimeUtc(); }};
}

LocaleContext LocaleContext::fixed(const QDateTime& now, const QTimeZone& timeZone, const QLocale& locale) {
    const QDateTime reading = now.toUTC();
    return LocaleContext{locale, timeZone, [reading] { return reading; }};
}

QDateTime LocaleContext::now() const {
    // Calling an empty std::function would throw, so a context without a clock falls back to real
    // time.
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

QDateTime LocaleContext::inZone(const QDateTime& date) const {
    // A default-constructed QTimeZone is invalid; the system zone stands in for it.
    return date.toTimeZone(timeZone.isValid() ? timeZone : QTimeZone::systemTimeZone());
}

}  // namespace lumo
