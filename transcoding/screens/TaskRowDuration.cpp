/*
 * Formats a movie's length for its row, with seconds reduced to whole milliseconds before the text
 * is made.
 */
#include "screens/TaskRowDuration.h"

#include <cmath>
#include <limits>

namespace lumo {

QString TaskRowDuration::formatDuration(qint64 milliseconds) {
    if (milliseconds <= 0)
        return QStringLiteral("0:00");
    const qint64 minutes = (milliseconds / 60'000) % 60;
    const qint64 seconds = (milliseconds / 1'000) % 60;
    // Hours appear only from 3,600,000 ms on: 3,725,000 ms gives 1 hour, 62 % 60 = 2 minutes and
    // 3725 % 60 = 5 seconds, so "1:02:05".
    if (milliseconds < 3'600'000)
        return QString::asprintf("%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(milliseconds / 3'600'000),
                             static_cast<long long>(minutes), static_cast<long long>(seconds));
}

QString TaskRowDuration::fromSeconds(double seconds) {
    const double milliseconds = seconds * 1000.0;
    // 2^63 is exactly representable; anything at or past it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // Converting an out-of-range or non-finite double to qint64 is undefined behaviour, so it is
    // caught first.
    if (!std::isfinite(milliseconds) || milliseconds >= limit || milliseconds <= -limit)
        return formatDuration(0);
    return formatDuration(static_cast<qint64>(std::trunc(milliseconds)));
}

}  // namespace lumo
