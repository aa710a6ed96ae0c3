#include "controls/DurationText.h"

#include <cstdio>

namespace lumo {

QString DurationText::millisecondsDurationText(int64_t milliseconds) {
    if (milliseconds <= 0)
        return QStringLiteral("00:00");
    const int64_t seconds = milliseconds / 1000;
    const int64_t minutes = (seconds / 60) % 60;
    const int64_t secondsOfMinute = seconds % 60;
    const int64_t hours = seconds / 3600;
    if (hours == 0)
        return QString::asprintf("%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(secondsOfMinute));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(hours), static_cast<long long>(minutes),
                             static_cast<long long>(secondsOfMinute));
}

QString DurationText::millisecondsDurationText(int64_t milliseconds, bool alwaysShowsHours, bool twoFractionDigits) {
    // A negative count would write minus signs inside every field
    // ("00:-1.-23"); it shows as zero instead.
    const int64_t value = milliseconds < 0 ? 0 : milliseconds;
    const int64_t seconds = value / 1000;
    const int64_t millisecondsOfSecond = value % 1000;
    const int64_t divisor = twoFractionDigits ? 10 : 100;
    const int digits = twoFractionDigits ? 2 : 1;
    const auto fraction = static_cast<long long>(millisecondsOfSecond / divisor);
    const auto secondsOfMinute = static_cast<long long>(seconds % 60);
    const auto minutes = static_cast<long long>((seconds / 60) % 60);
    const auto hours = static_cast<long long>(seconds / 3600);
    if (hours > 0 || alwaysShowsHours)
        return QString::asprintf("%02lld:%02lld:%02lld.%0*lld", hours, minutes, secondsOfMinute, digits, fraction);
    return QString::asprintf("%02lld:%02lld.%0*lld", minutes, secondsOfMinute, digits, fraction);
}

QString DurationText::speedText(double speed) {
    // The C library's rounding (ties to even on the binary value), as the
    // other platforms' format strings do; QString::asprintf rounds otherwise.
    char text[64];
    std::snprintf(text, sizeof text, "%.1fx", speed);
    return QString::fromLatin1(text);
}

}  // namespace lumo
