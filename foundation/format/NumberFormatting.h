#pragma once

#include "format/LocaleContext.h"

#include <QString>

#include <concepts>
#include <cstdint>

namespace lumo {

inline constexpr int64_t kBytesPerGigabyte = 1073741824;  // 2^30
inline constexpr int64_t kBytesPerMegabyte = 1048576;     // 2^20
inline constexpr int64_t kBytesPerKilobyte = 1024;

struct HoursMinutesSeconds {
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
};

// A count in the Chinese units 万 (10^4) and 亿 (10^8), chosen by the length of
// the decimal text (a minus sign counts): up to 5 characters as they are,
// "12.35万", "123.5万", "1234万", "1.23亿", "123亿", and "......" beyond 11.
QString countText(int64_t value);

// Seconds split into hours, minutes and seconds (truncating, signs kept).
HoursMinutesSeconds hoursMinutesSeconds(int64_t seconds);

// Days as seconds.
double daysInSeconds(int64_t days);

// The platform byte-count text, 1000 bytes to the kilobyte ("1.5 MB").
QString byteCountText(int64_t bytes, const QLocale& locale = QLocale());
// The same from a new formatter with every unit allowed.
QString byteSizeText(int64_t bytes, const QLocale& locale = QLocale());

// Digits grouped by four with a space: 123456789 gives "1 2345 6789".
QString groupedText(int64_t value);

// "%f" (six decimals).
QString formattedText(double value);

// "%.1f MB" of bytes / 2^20: 1,572,864 gives "1.5 MB".
QString megabytesText(double bytes);

// Whole seconds as "HH:MM:SS" ("01:02:05" for 3725.9) and "MM:SS" without the
// hours ("02:05" for 3725). Seconds that are not finite count as 0.
QString clockText(double seconds);
QString minuteSecondText(double seconds);

// value rounded half away from zero, and truncated toward zero, to places decimals.
double rounded(double value, int places);
double truncated(double value, int places);

// fraction (1 = 100 %) in percent with exactly fractionDigits decimals, in the
// locale's way ("25.6%", "25,6 %"); "Formatting Error" for a value that is not finite.
QString percentText(double fraction, int fractionDigits, const QLocale& locale = QLocale());

template <std::floating_point T>
QString percentText(T fraction, int fractionDigits, const QLocale& locale = QLocale()) {
    return percentText(static_cast<double>(fraction), fractionDigits, locale);
}

namespace detail {
QString playTimeText(int64_t hours, int64_t minutes, int64_t seconds);
}

// Milliseconds of play time: "0:00" up to and including 0, "1:05", "1:02:05".
template <std::integral T>
QString playTimeText(T milliseconds) {
    if (!(milliseconds > 0)) {
        return QStringLiteral("0:00");
    }
    const T totalSeconds = static_cast<T>(milliseconds / 1000);
    const T seconds = static_cast<T>(totalSeconds % 60);
    const T minutes = static_cast<T>((totalSeconds / 60) % 60);
    const T hours = static_cast<T>(totalSeconds / 3600);
    return detail::playTimeText(static_cast<int64_t>(hours), static_cast<int64_t>(minutes),
                                static_cast<int64_t>(seconds));
}

}  // namespace lumo
