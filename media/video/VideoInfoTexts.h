#pragma once

#include <QString>

#include <optional>

namespace lumo {

// Picture sizes, bitrates and frame rates as the information screens write them.

// "1920 x 1080": each side truncated toward zero; a side that is not a
// finite number within the 64-bit integer range reads "—".
QString resolutionText(double width, double height);

// Single-precision arithmetic, C locale: 1.00 Mbit/s and up as "%.2f Mbit/s",
// below as "%.0f Kbit/s" (999 999 gives "1000 Kbit/s"); "—" when not finite.
QString bitrateText(float bitsPerSecond);

// The rate in the current locale's decimal form with at most two fraction
// digits (29.97, 23.98, 30); empty when not finite.
QString fpsValueText(float framesPerSecond);

// The double truncated toward zero, or nothing when it is not finite or lies
// outside the 64-bit integer range.
std::optional<long long> truncatedInteger(double value);

}  // namespace lumo
