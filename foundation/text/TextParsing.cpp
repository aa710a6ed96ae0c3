/*
 * Turns text into numbers and dates. The strict integer and floating readers share a scheme:
 * reduce the text to ASCII bytes, take the sign off, let std::from_chars read the rest and insist
 * that it stops at the last byte. They answer with nothing on failure, which the plain-value forms
 * turn into 0. Timestamps build on the double reader, while DateFormatter handles patterns.
 * firstInteger stands apart: it scans the QString itself and also accepts decimal digits of other
 * scripts.
 */
#include "text/TextParsing.h"

#include "format/DateFormatter.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace lumo {
namespace {

// The text as ASCII bytes; nothing when it holds any other character.
std::optional<std::string> asciiBytes(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    for (const QChar c : text) {
        // Without this test the cast to char would cut a wider UTF-16 unit down to an unrelated
        // byte.
        if (c.unicode() > 0x7f) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(c.unicode()));
    }
    return bytes;
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

template <typename T>
std::optional<T> strictInteger(const QString& text) {
    const auto bytes = asciiBytes(text);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    const char* begin = bytes->data();
    const char* end = begin + bytes->size();
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end || !isAsciiDigit(*begin)) {
        return std::nullopt;
    }
    // Read the magnitude unsigned, then apply the sign within T's range.
    using Magnitude = std::make_unsigned_t<T>;
    Magnitude magnitude = 0;
    // Reading stops at the first non-digit, so "12a" leaves last short of end; a magnitude too
    // large for the unsigned type comes back as an error.
    const auto [last, error] = std::from_chars(begin, end, magnitude);
    if (error != std::errc() || last != end) {
        return std::nullopt;
    }
    if (!negative) {
        if (magnitude > static_cast<Magnitude>(std::numeric_limits<T>::max())) {
            return std::nullopt;
        }
        return static_cast<T>(magnitude);
    }
    if constexpr (std::is_signed_v<T>) {
        // The negative side reaches one further than the positive: for int32_t the limit is
        // 2147483648, which T cannot hold as a positive number to negate, so that case returns the
        // minimum directly.
        const Magnitude limit = static_cast<Magnitude>(std::numeric_limits<T>::max()) + 1;
        if (magnitude > limit) {
            return std::nullopt;
        }
        return magnitude == limit ? std::numeric_limits<T>::min() : static_cast<T>(-static_cast<T>(magnitude));
    } else {
        // "-0" is zero; any other negative number is out of range.
        if (magnitude != 0) {
            return std::nullopt;
        }
        return T(0);
    }
}

// Whether an out-of-range decimal or hexadecimal number (without its sign) is too
// large (true) or too small (false) for any floating type.
bool overflows(const char* begin, const char* end, bool hexadecimal) {
    // Hexadecimal numbers mark the exponent with p because e is one of their digits; subtracting
    // 32 gives the capital letter.
    const char exponentMark = hexadecimal ? 'p' : 'e';
    long long exponent = 0;
    const char* mantissaEnd = end;
    for (const char* p = begin; p != end; ++p) {
        if (*p == exponentMark || *p == exponentMark - 32) {
            mantissaEnd = p;
            long long value = 0;
            // from_chars takes no leading plus, so it is stepped over. An exponent too long for
            // long long becomes a billion of the same sign, which leaves room to add the digit
            // position.
            const auto [ignored, error] = std::from_chars(p + 1 + (p[1] == '+'), end, value);
            exponent = error == std::errc::result_out_of_range ? (p[1] == '-' ? -1'000'000'000 : 1'000'000'000) : value;
            break;
        }
    }
    // Position of the first non-zero digit relative to the point.
    long long leadingPosition = 0;
    long long integerDigits = 0;
    bool seenPoint = false;
    bool seenNonZero = false;
    long long zerosAfterPoint = 0;
    for (const char* p = begin; p != mantissaEnd; ++p) {
        if (*p == '.') {
            seenPoint = true;
            continue;
        }
        if (!seenPoint) {
            if (seenNonZero || *p != '0') {
                seenNonZero = true;
                ++integerDigits;
            }
        } else if (!seenNonZero) {
            if (*p == '0') {
                ++zerosAfterPoint;
            } else {
                seenNonZero = true;
            }
        }
    }
    // The power of the base held by the first non-zero digit: "123" gives 2, "0.001" gives -3. A
    // hexadecimal digit spans four bits and its exponent counts powers of two, hence the factor
    // below.
    leadingPosition = integerDigits > 0 ? integerDigits - 1 : -(zerosAfterPoint + 1);
    if (hexadecimal) {
        leadingPosition *= 4;
    }
    // The sign is enough, as the number is already known to be out of range: "1e999" gives 0 +
    // 999, too large; "0.001e-999" gives -3 - 999, too small.
    return leadingPosition + exponent >= 0;
}

template <typename T>
std::optional<T> strictFloating(const QString& text) {
    const auto bytes = asciiBytes(text);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    const char* begin = bytes->data();
    const char* end = begin + bytes->size();
    bool negative = false;
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
    }
    bool hexadecimal = false;
    // from_chars wants hexadecimal digits without their prefix. "0x" alone is too short to count
    // as one; it is read as 0 with the x left over, and refused.
    if (end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')) {
        hexadecimal = true;
        begin += 2;
    }
    // Only the number's own characters from here: no second sign, no spaces.
    if (begin == end || *begin == '+' || *begin == '-') {
        return std::nullopt;
    }
    T value = 0;
    const auto [last, error] =
        std::from_chars(begin, end, value, hexadecimal ? std::chars_format::hex : std::chars_format::general);
    if (last != end) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves value untouched here and does not say on which side the number fell.
        value = overflows(begin, end, hexadecimal) ? std::numeric_limits<T>::infinity() : T(0);
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<QDateTime> date(const QString& text, const QString& format, const LocaleContext& context) {
    return DateFormatter(format, context).date(text);
}

std::optional<QDateTime> timestampDate(const QString& text) {
    const auto seconds = asDouble(text);
    // The limit keeps the milliseconds within what a date can hold.
    constexpr double kLimitSeconds = 9.0e15;
    // The negated comparisons also refuse NaN, for which a plain "<= 0" or ">= limit" would be
    // false.
    if (!seconds || !(*seconds > 0) || !(*seconds < kLimitSeconds)) {
        return std::nullopt;
    }
    // Rounds to the nearest millisecond: "1.5" gives 1500. Just under the limit the product stays
    // below 9.0e18, within qint64's maximum of about 9.22e18.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(*seconds * 1000.0)), QTimeZone::utc());
}

std::optional<QString> timestampText(const QString& text, const QString& format, const LocaleContext& context) {
    const auto when = timestampDate(text);
    if (!when) {
        return std::nullopt;
    }
    return DateFormatter(format, context).string(*when);
}

qint64 firstInteger(const QString& text) {
    qsizetype position = 0;
    while (position < text.size() && !text[position].isDigit()) {
        ++position;
    }
    if (position == text.size()) {
        return -1;
    }
    qint64 value = 0;
    for (; position < text.size() && text[position].isDigit(); ++position) {
        const int digit = text[position].digitValue();
        // Tested before multiplying, which could overflow. After 922337203685477580 a 7 still fits
        // and gives exactly the maximum, while an 8 saturates; further digits then keep the
        // maximum.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            value = std::numeric_limits<qint64>::max();
        } else {
            value = value * 10 + digit;
        }
    }
    return value;
}

std::optional<int32_t> asInt32(const QString& text) { return strictInteger<int32_t>(text); }
std::optional<int64_t> asInt(const QString& text) { return strictInteger<int64_t>(text); }
std::optional<int64_t> asInt64(const QString& text) { return strictInteger<int64_t>(text); }
std::optional<uint32_t> asUInt32(const QString& text) { return strictInteger<uint32_t>(text); }
std::optional<uint64_t> asUInt(const QString& text) { return strictInteger<uint64_t>(text); }
std::optional<uint64_t> asUInt64(const QString& text) { return strictInteger<uint64_t>(text); }

// Here 0 stands both for the text "0" and for unreadable text; the optional forms tell them apart.
int32_t int32Value(const QString& text) { return asInt32(text).value_or(0); }
int64_t intValue(const QString& text) { return asInt(text).value_or(0); }
int64_t int64Value(const QString& text) { return asInt64(text).value_or(0); }
uint32_t uint32Value(const QString& text) { return asUInt32(text).value_or(0); }
uint64_t uintValue(const QString& text) { return asUInt(text).value_or(0); }
uint64_t uint64Value(const QString& text) { return asUInt64(text).value_or(0); }

// The range is that of the type asked for: "1e39" is infinite as a float but finite as a double.
std::optional<float> asFloat(const QString& text) { return strictFloating<float>(text); }
std::optional<double> asDouble(const QString& text) { return strictFloating<double>(text); }
float floatValue(const QString& text) { return asFloat(text).value_or(0.0f); }
double doubleValue(const QString& text) { return asDouble(text).value_or(0.0); }

}  // namespace lumo
