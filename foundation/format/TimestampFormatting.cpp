/*
 * Converts Unix timestamps to dates and display texts. The text functions first reject values that
 * are not positive, then go through date(), whose invalid result ends as empty text.
 * relativeTimeText measures the distance to the end of the current day and picks a pattern for
 * dateText or weekdayDateText.
 */
#include "format/TimestampFormatting.h"

#include "format/DateFormatter.h"
#include "format/DateHelpers.h"

#include <cmath>

namespace lumo {
namespace {

// Beyond this many seconds a date cannot be held to the millisecond.
constexpr double kLimitSeconds = 9.0e15;

}  // namespace

QDateTime date(double seconds) {
    // Below the limit, seconds × 1000 stays under 9.0e18 and so fits the 64-bit milliseconds that
    // llround returns.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= kLimitSeconds) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), QTimeZone::utc());
}

QString integerDateText(int64_t seconds, const QString& format, const LocaleContext& context) {
    if (seconds < 1) {
        return {};
    }
    return DateFormatter(format, context).string(date(static_cast<double>(seconds)));
}

QString dateText(double seconds, const QString& format, const LocaleContext& context) {
    // Written as a negation so that NaN, which fails every comparison, is turned away too.
    if (!(seconds > 0)) {
        return {};
    }
    return DateFormatter(format, context).string(date(seconds));
}

QString weekdayDateText(double seconds, const QString& format, const LocaleContext& context) {
    if (!(seconds > 0)) {
        return {};
    }
    const QDateTime when = date(seconds);
    // Without this check an out-of-range timestamp would give a lone space, as both halves would
    // be empty.
    if (!when.isValid()) {
        return {};
    }
    return weekdayName(when, context) + u' ' + DateFormatter(format, context).string(when);
}

QString relativeTimeText(double seconds, const LocaleContext& context) {
    if (seconds == 0) {
        return {};
    }
    const QString today = DateFormatter(QStringLiteral("yyyy-MM-dd"), context).string(context.now());
    // The day is written and read back in the same context, so 23:59:59 is that of the user's
    // zone.
    const auto endOfToday =
        DateFormatter(QStringLiteral("yyyy-MM-dd HH:mm:ss"), context).date(today + QStringLiteral(" 23:59:59"));
    if (!endOfToday) {
        return {};
    }
    // Measuring from the day's end makes the steps follow calendar days: today at 00:00:00 is
    // 86,399 seconds away and shows "HH:mm", while one second earlier is 86,400 away and gets
    // "昨天".
    const double distance = std::fabs(seconds - timestamp(*endOfToday));
    if (distance < 86400) {
        return dateText(seconds, QStringLiteral("HH:mm"), context);
    }
    if (distance < 172800) {
        const QString time = dateText(seconds, QStringLiteral("HH:mm"), context);
        // The prefix must not stand alone when dateText rejects the timestamp.
        return time.isEmpty() ? QString() : QStringLiteral("昨天 ") + time;
    }
    if (distance < 604800) {
        return weekdayDateText(seconds, QStringLiteral("HH:mm"), context);
    }
    if (distance < 31536000) {
        return dateText(seconds, QStringLiteral("MM月dd日 HH:mm"), context);
    }
    return dateText(seconds, QStringLiteral("yyyy-MM-dd HH:mm"), context);
}

}  // namespace lumo
