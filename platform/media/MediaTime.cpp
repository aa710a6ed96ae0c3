/*
 * Computes with rational times and flags a result as rounded when a conversion was inexact.
 * Conversion goes through a 128-bit rescale; addition and subtraction use it to bring both
 * operands to one timescale, while comparison multiplies crosswise and so never rounds. Invalid,
 * infinite and indefinite times keep their state in the flags, and these operations sort them out
 * before they use value and timescale.
 */
#include "media/MediaTime.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>

namespace lumo {

namespace {

using Wide = __int128;

// value * newScale / oldScale, rounded as asked; sets `inexact` when rounding happened.
int64_t rescale(int64_t value, int64_t oldScale, int64_t newScale, RoundingMethod method, bool& inexact) {
    // The 128-bit product cannot overflow. For 1001 at 30000 brought to 600 it is 600600, which
    // gives 20 and a remainder of 600.
    const Wide numerator = Wide(value) * newScale;
    Wide quotient = numerator / oldScale;
    const Wide remainder = numerator % oldScale;
    inexact = remainder != 0;
    if (!inexact)
        return int64_t(quotient);

    // Taken from the numerator because the quotient may be 0 and have no sign: -1/3 truncates to 0
    // but must step to -1.
    const bool negative = numerator < 0;
    // Truncation went toward zero; step away from zero where the method asks.
    bool away = false;
    switch (method) {
    case RoundingMethod::HalfAwayFromZero: {
        const Wide twice = (remainder < 0 ? -remainder : remainder) * 2;
        // Doubling the remainder avoids a fraction; an exact half steps away, so 1/2 becomes 1 and
        // -1/2 becomes -1.
        away = twice >= oldScale;
        break;
    }
    case RoundingMethod::TowardZero:
        away = false;
        break;
    case RoundingMethod::AwayFromZero:
        away = true;
        break;
    case RoundingMethod::QuickTime:
        away = newScale > oldScale;
        break;
    case RoundingMethod::TowardPositiveInfinity:
        // Truncation has already moved a negative value up, so only a positive one steps: 7/2
        // becomes 4, -7/2 stays at -3.
        away = !negative;
        break;
    case RoundingMethod::TowardNegativeInfinity:
        away = negative;
        break;
    }
    if (away)
        quotient += negative ? -1 : 1;
    return int64_t(quotient);
}

bool isInfinite(const MediaTime& t) {
    return (t.flags & (MediaTime::PositiveInfinity | MediaTime::NegativeInfinity)) != 0;
}

}  // namespace

MediaTime MediaTime::make(int64_t value, int32_t timescale) {
    if (timescale <= 0)
        return invalid();
    return MediaTime{value, timescale, Valid, 0};
}

MediaTime MediaTime::positiveInfinity() {
    // The timescale of 1 is needed because isValid requires a positive one.
    return MediaTime{0, 1, Valid | PositiveInfinity, 0};
}

MediaTime MediaTime::fromSeconds(double seconds, int32_t preferredTimescale) {
    if (!std::isfinite(seconds) || preferredTimescale <= 0)
        return invalid();
    const double scaled = seconds * preferredTimescale;
    MediaTime time = make(int64_t(std::llround(scaled)), preferredTimescale);
    // 0.5 s at 600 is exactly 300; 0.25 s at 30 is 7.5, which becomes 8 and is flagged.
    if (double(time.value) != scaled)
        time.flags |= HasBeenRounded;
    return time;
}

bool MediaTime::isNumeric() const {
    return isValid() && (flags & (PositiveInfinity | NegativeInfinity | Indefinite)) == 0;
}

double MediaTime::seconds() const {
    // These cases must leave before the division, as an invalid time may have a timescale of 0.
    if (!isValid() || (flags & Indefinite))
        return std::numeric_limits<double>::quiet_NaN();
    if (flags & PositiveInfinity)
        return std::numeric_limits<double>::infinity();
    if (flags & NegativeInfinity)
        return -std::numeric_limits<double>::infinity();
    return double(value) / double(timescale);
}

MediaTime MediaTime::convertScale(int32_t newTimescale, RoundingMethod method) const {
    // A time with no numeric value passes through unchanged, unless the new timescale itself is
    // unusable.
    if (!isNumeric() || newTimescale <= 0)
        return newTimescale <= 0 ? invalid() : *this;
    bool inexact = false;
    MediaTime result = make(rescale(value, timescale, newTimescale, method, inexact), newTimescale);
    // make starts with epoch 0 and only the Valid flag, so the epoch and any earlier rounding are
    // carried over here.
    result.epoch = epoch;
    result.flags |= (flags & HasBeenRounded) | (inexact ? HasBeenRounded : 0);
    return result;
}

std::string MediaTime::description() const {
    char text[96];
    std::snprintf(text, sizeof text, "{%lld/%d = %.3f}", static_cast<long long>(value), timescale, seconds());
    return text;
}

namespace {

// Brings both times to one timescale: their least common multiple when it
// fits, else the larger of the two (rounding the other).
int32_t commonTimescale(const MediaTime& a, const MediaTime& b) {
    if (a.timescale == b.timescale)
        return a.timescale;
    // Computed in 64 bits because the multiple of two 32-bit scales may not fit in 32. Scales 30
    // and 24 meet at 120.
    const int64_t lcm = std::lcm<int64_t>(a.timescale, b.timescale);
    if (lcm <= std::numeric_limits<int32_t>::max())
        return int32_t(lcm);
    return std::max(a.timescale, b.timescale);
}

MediaTime combine(const MediaTime& a, const MediaTime& b, int sign) {
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    // A single infinity wins over a finite or indefinite operand. Two infinities, whatever their
    // signs, give an indefinite time.
    if (isInfinite(a) || isInfinite(b) || (a.flags & MediaTime::Indefinite) || (b.flags & MediaTime::Indefinite)) {
        MediaTime indefinite = MediaTime::make(0, 1);
        indefinite.flags |= MediaTime::Indefinite;
        if (isInfinite(a) && !isInfinite(b))
            return a;
        if (isInfinite(b) && !isInfinite(a)) {
            MediaTime flipped = b;
            // Exactly one of the two bits is set, so toggling both swaps the sign: a finite time
            // minus positive infinity is negative infinity.
            if (sign < 0)
                flipped.flags ^= MediaTime::PositiveInfinity | MediaTime::NegativeInfinity;
            return flipped;
        }
        return indefinite;
    }
    const int32_t scale = commonTimescale(a, b);
    const MediaTime x = a.convertScale(scale);
    const MediaTime y = b.convertScale(scale);
    // 1/30 + 1/24 becomes 4/120 + 5/120 = 9/120.
    MediaTime result = MediaTime::make(sign > 0 ? x.value + y.value : x.value - y.value, scale);
    result.flags |= (x.flags | y.flags) & MediaTime::HasBeenRounded;
    return result;
}

// Sorts times into classes: invalid, negative infinity, numeric, positive infinity, indefinite.
int rank(const MediaTime& t) {
    if (!t.isValid())
        return 0;
    if (t.flags & MediaTime::NegativeInfinity)
        return 1;
    if (t.flags & MediaTime::PositiveInfinity)
        return 3;
    if (t.flags & MediaTime::Indefinite)
        return 4;
    return 2;
}

}  // namespace

MediaTime operator+(const MediaTime& a, const MediaTime& b) { return combine(a, b, +1); }
MediaTime operator-(const MediaTime& a, const MediaTime& b) { return combine(a, b, -1); }

std::strong_ordering compare(const MediaTime& a, const MediaTime& b) {
    const int ra = rank(a);
    const int rb = rank(b);
    // Only two numeric times go on to their values; others of the same class count as equal.
    if (ra != rb || ra != 2)
        return ra <=> rb;
    // Both timescales are positive here, so cross-multiplying keeps the order: 1/30 and 2/60 both
    // give 60.
    const Wide left = Wide(a.value) * b.timescale;
    const Wide right = Wide(b.value) * a.timescale;
    if (left < right)
        return std::strong_ordering::less;
    if (left > right)
        return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

}  // namespace lumo
