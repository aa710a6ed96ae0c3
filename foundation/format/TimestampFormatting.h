#pragma once

#include "format/LocaleContext.h"

#include <QDateTime>
#include <QString>

#include <concepts>
#include <cstdint>

namespace lumo {

// Unix timestamps (seconds since 1970-01-01 00:00:00 UTC) as dates and texts,
// in the context's locale and time zone.

// The date that many seconds after 1970 (invalid when not finite).
QDateTime date(double seconds);

// Timestamps of 1 or more written with a date pattern; the empty text otherwise.
QString integerDateText(int64_t seconds, const QString& format, const LocaleContext& context = LocaleContext::current());

template <std::integral T>
QString dateText(T seconds, const QString& format, const LocaleContext& context = LocaleContext::current()) {
    return integerDateText(static_cast<int64_t>(seconds), format, context);
}

// Timestamps greater than 0 written with a date pattern; the empty text otherwise.
QString dateText(double seconds, const QString& format, const LocaleContext& context = LocaleContext::current());

// The weekday name ("星期二"), a space, then the date with the pattern; the
// empty text unless seconds is greater than 0.
QString weekdayDateText(double seconds, const QString& format, const LocaleContext& context = LocaleContext::current());

// How long ago, measured from the end of today (23:59:59): within a day "HH:mm",
// within two "昨天 HH:mm", within a week "星期二 HH:mm", within 365 days
// "MM月dd日 HH:mm", otherwise "yyyy-MM-dd HH:mm". The empty text for 0 and for
// negative timestamps.
QString relativeTimeText(double seconds, const LocaleContext& context = LocaleContext::current());

}  // namespace lumo
