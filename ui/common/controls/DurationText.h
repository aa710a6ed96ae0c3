#pragma once

#include <QString>

#include <cstdint>

namespace lumo {

// Durations in milliseconds as clock texts, and speed factors as labels.
class DurationText {
public:
    // "MM:SS", or "H:MM:SS" once there are hours (hours not padded, minutes
    // always below 60); "00:00" for 0 and below. Milliseconds below a second
    // are dropped: 59,999 gives "00:59", 360,000,000 gives "100:00:00".
    static QString millisecondsDurationText(int64_t milliseconds);

    // "MM:SS.f" (tenths) or "MM:SS.ff" (hundredths, `twoFractionDigits`),
    // with "HH:" in front (padded to two digits) when there are hours or
    // `alwaysShowsHours` is set. Fractions are truncated: 1,234 gives
    // "00:01.23" or "00:01.2". A negative duration counts as 0.
    static QString millisecondsDurationText(int64_t milliseconds, bool alwaysShowsHours, bool twoFractionDigits);

    // The factor with one decimal and an "x": 1.5 gives "1.5x".
    static QString speedText(double speed);
};

}  // namespace lumo
