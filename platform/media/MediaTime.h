#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace lumo {

// How a time is brought to another timescale when it does not divide exactly.
enum class RoundingMethod {
    HalfAwayFromZero = 1,
    TowardZero,
    AwayFromZero,
    QuickTime,  // toward zero when shrinking the timescale, away from zero when growing it
    TowardPositiveInfinity,
    TowardNegativeInfinity,
};

// A media time: a rational value / timescale seconds, as the capture and
// asset layers count it (29.97 fps frames are 1001/30000). Invalid times
// (timescale 0) compare below every valid time and absorb arithmetic.
struct MediaTime {
    enum Flags : uint32_t {
        Valid = 1u << 0,
        HasBeenRounded = 1u << 1,
        PositiveInfinity = 1u << 2,
        NegativeInfinity = 1u << 3,
        Indefinite = 1u << 4,
    };

    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    static MediaTime make(int64_t value, int32_t timescale);
    static MediaTime zero() { return make(0, 1); }
    static MediaTime invalid() { return MediaTime{}; }
    static MediaTime positiveInfinity();
    static MediaTime fromSeconds(double seconds, int32_t preferredTimescale);

    bool isValid() const { return (flags & Valid) != 0 && timescale > 0; }
    bool isNumeric() const;
    double seconds() const;

    // This time at `newTimescale`; the result is flagged as rounded when inexact.
    MediaTime convertScale(int32_t newTimescale, RoundingMethod method = RoundingMethod::HalfAwayFromZero) const;

    std::string description() const;
};

MediaTime operator+(const MediaTime& a, const MediaTime& b);
MediaTime operator-(const MediaTime& a, const MediaTime& b);
// Orders by real value; invalid times first.
std::strong_ordering compare(const MediaTime& a, const MediaTime& b);
inline bool operator<(const MediaTime& a, const MediaTime& b) { return compare(a, b) < 0; }
inline bool operator>(const MediaTime& a, const MediaTime& b) { return compare(a, b) > 0; }
inline bool operator<=(const MediaTime& a, const MediaTime& b) { return compare(a, b) <= 0; }
inline bool operator>=(const MediaTime& a, const MediaTime& b) { return compare(a, b) >= 0; }
// Same real value (1/30 == 2/60); use this, not member-wise equality.
inline bool sameTime(const MediaTime& a, const MediaTime& b) { return compare(a, b) == 0; }

}  // namespace lumo
