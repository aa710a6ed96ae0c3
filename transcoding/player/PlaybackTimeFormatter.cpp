/*
 * Turns seconds into clock text, dropping fractions: 65.9 reads "01:05".
 */
#include "player/PlaybackTimeFormatter.h"

#include <cmath>
#include <cstdint>

namespace lumo {

QString PlaybackTimeFormatter::timeString(double seconds) const {
    // NaN compares false with everything, so the range tests alone would let it through.
    if (std::isnan(seconds) || seconds < 0)
        seconds = 0;
    // Must come before the cast, since infinity does not fit int64_t.
    if (seconds > kLongestTime)
        return QStringLiteral("--:--");
    const auto whole = int64_t(std::trunc(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QChar('0')).arg(whole % 60, 2, 10, QChar('0'));
}

}  // namespace lumo
