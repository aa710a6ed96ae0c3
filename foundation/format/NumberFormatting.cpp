/*
 * Turns counts, byte sizes, durations and fractions into display text. Durations given as floating
 * seconds pass through wholeSeconds first, so the integer arithmetic after it gets a value that
 * fits, and twoDigits pads the fields. Byte counts follow two scales: byteCountText and
 * byteSizeText hand over to ByteCountFormatter, while megabytesText divides by 2^20. The functions
 * hold no state between calls.
 */
#include "format/NumberFormatting.h"

#include "format/ByteCountFormatter.h"

#include <cmath>
#include <limits>

namespace lumo {
namespace {

// Whole seconds toward zero; not finite gives 0 and beyond 64 bits saturates.
int64_t wholeSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        return 0;
    }
    const double truncatedSeconds = std::trunc(seconds);
    // The limit lies just under 2^63 (about 9.223e18), so the cast at the end never sees a value
    // outside int64_t, which would be undefined behaviour.
    if (truncatedSeconds >= 9.2e18) {
        return std::numeric_limits<int64_t>::max();
    }
    if (truncatedSeconds <= -9.2e18) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(truncatedSeconds);
}

QString twoDigits(int64_t value) {
    return QString::asprintf("%02lld", static_cast<long long>(value));
}

}  // namespace

// The length of the text, not the magnitude, picks the unit, so a minus sign moves a number up one
// step: 12345 stays as it is, but -12345 has six characters and gives "-1.23万".
QString countText(int64_t value) {
    const QString decimal = QString::number(value);
    const qsizetype length = decimal.size();
    const double number = static_cast<double>(value);
    if (length < 6) {
        return decimal;
    }
    if (length == 6) {
        // Rounding can carry past the usual width: 999999 is 99.9999万 and comes out as "100.00万".
        return QString::asprintf("%.2f", number / 10000.0) + QStringLiteral("万");
    }
    if (length == 7) {
        return QString::asprintf("%.1f", number / 10000.0) + QStringLiteral("万");
    }
    if (length == 8) {
        // The cast cuts the fraction instead of rounding it: 12349999 gives "1234万".
        return QString::number(static_cast<int64_t>(number / 10000.0)) + QStringLiteral("万");
    }
    if (length == 9 || length == 10) {
        return QString::asprintf("%.2f", number / 100000000.0) + QStringLiteral("亿");
    }
    if (length == 11) {
        return QString::number(static_cast<int64_t>(number / 100000000.0)) + QStringLiteral("亿");
    }
    return QStringLiteral("......");
}

// Integer division truncates toward zero, so the three parts share the sign of the input: 3725
// gives 1, 2, 5 and -3725 gives -1, -2, -5.
HoursMinutesSeconds hoursMinutesSeconds(int64_t seconds) {
    return HoursMinutesSeconds{seconds / 3600, (seconds % 3600) / 60, (seconds % 3600) % 60};
}

double daysInSeconds(int64_t days) {
    return static_cast<double>(days) * 86400.0;
}

QString byteCountText(int64_t bytes, const QLocale& locale) {
    return ByteCountFormatter::string(bytes, ByteCountFormatter::CountStyle::File, locale);
}

QString byteSizeText(int64_t bytes, const QLocale& locale) {
    ByteCountFormatter formatter(locale);
    formatter.setAllowedUnits(ByteCountFormatter::UseAll);
    formatter.setCountStyle(ByteCountFormatter::CountStyle::File);
    return formatter.string(bytes);
}

QString groupedText(int64_t value) {
    // The magnitude as unsigned so that the most negative value has one too.
    const uint64_t magnitude = value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const QString digits = QString::number(magnitude);
    QString grouped;
    // The short group goes first so that the rest are full fours: 9 digits start with 1. When the
    // length divides by four the remainder is 0, and an empty first group would leave a leading
    // space, so 4 is used.
    const qsizetype firstGroup = digits.size() % 4 == 0 ? 4 : digits.size() % 4;
    grouped += digits.left(firstGroup);
    for (qsizetype at = firstGroup; at < digits.size(); at += 4) {
        grouped += u' ';
        grouped += digits.mid(at, 4);
    }
    return value < 0 ? u'-' + grouped : grouped;
}

QString formattedText(double value) {
    return QString::asprintf("%f", value);
}

QString megabytesText(double bytes) {
    return QString::asprintf("%.1f MB", bytes / 1048576.0);
}

QString clockText(double seconds) {
    const HoursMinutesSeconds parts = hoursMinutesSeconds(wholeSeconds(seconds));
    return twoDigits(parts.hours) + u':' + twoDigits(parts.minutes) + u':' + twoDigits(parts.seconds);
}

QString minuteSecondText(double seconds) {
    const int64_t whole = wholeSeconds(seconds);
    // Whole hours are dropped, not carried into the minutes: 3725 seconds gives "02:05".
    return twoDigits((whole % 3600) / 60) + u':' + twoDigits(whole % 60);
}

// Scales, rounds and scales back, so the result is the nearest double to the decimal value, not an
// exact decimal. With places 1, 2.36 becomes 23.6, then 24, then 2.4; truncated would give 2.3.
double rounded(double value, int places) {
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

double truncated(double value, int places) {
    const double scale = std::pow(10.0, places);
    return std::trunc(value * scale) / scale;
}

// QLocale supplies the digits and the sign, but the order and spacing are chosen here by language.
// A negative fractionDigits gives the error text as well.
QString percentText(double fraction, int fractionDigits, const QLocale& locale) {
    if (!std::isfinite(fraction) || fractionDigits < 0) {
        return QStringLiteral("Formatting Error");
    }
    const QString number = locale.toString(fraction * 100.0, 'f', fractionDigits);
    const QString sign = locale.percent();
    switch (locale.language()) {
    case QLocale::Turkish:
        return sign + number;
    case QLocale::French:
        // A narrow no-break space, which keeps number and sign on one line; the group below uses
        // the ordinary no-break space for the same reason.
        return number + QChar(0x202f) + sign;
    case QLocale::German:
    case QLocale::Spanish:
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Swedish:
    case QLocale::NorwegianBokmal:
    case QLocale::Danish:
    case QLocale::Finnish:
    case QLocale::Czech:
    case QLocale::Slovak:
        return number + QChar(0x00a0) + sign;
    default:
        return number + sign;
    }
}

namespace detail {

// The leading field is not padded and hours appear only from 1 up: 0, 1, 5 gives "1:05" and 1, 2,
// 5 gives "1:02:05". The playTimeText template does the splitting and passes minutes and seconds
// below 60.
QString playTimeText(int64_t hours, int64_t minutes, int64_t seconds) {
    if (hours < 1) {
        return QString::number(minutes) + u':' + twoDigits(seconds);
    }
    return QString::number(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(seconds);
}

}  // namespace detail
}  // namespace lumo
