#pragma once

#include <QString>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace lumo {

// Conversions between the integer and floating types that check the value
// fits the target: an integer keeps its value or gives nothing (a negative
// value for an unsigned target, a value beyond the target's range); a
// floating value is truncated toward zero and gives nothing when it is not a
// number, infinite, or outside the target's range after truncation.
//
//   checkedConvert<int32_t>(int64_t{1} << 40)  -> nothing
//   checkedConvert<uint64_t>(-1)               -> nothing
//   checkedConvert<int>(-2.9)                  -> -2
template <std::integral To, std::integral From>
constexpr std::optional<To> checkedConvert(From value) {
    if (!std::in_range<To>(value)) {
        return std::nullopt;
    }
    return static_cast<To>(value);
}

template <std::integral To, std::floating_point From>
std::optional<To> checkedConvert(From value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const long double whole = std::trunc(static_cast<long double>(value));
    // The bounds are powers of two (or zero) and exact in long double: the
    // lowest value of the target, and one past its highest.
    const long double lowest = static_cast<long double>(std::numeric_limits<To>::min());
    const long double beyond = static_cast<long double>(std::numeric_limits<To>::max() / 2 + 1) * 2.0L;
    if (whole < lowest || whole >= beyond) {
        return std::nullopt;
    }
    return static_cast<To>(whole);
}

// Integer and floating values as a floating type: the nearest value of the
// target (an integer beyond 2^24 or 2^53 may round); a double outside the
// range of float gives nothing, as does a NaN.
template <std::floating_point To, typename From>
    requires std::is_arithmetic_v<From>
std::optional<To> checkedConvert(From value) {
    if constexpr (std::floating_point<From>) {
        if (std::isnan(value)) {
            return std::nullopt;
        }
        if (std::isfinite(value) && sizeof(To) < sizeof(From) &&
            std::fabs(static_cast<long double>(value)) > static_cast<long double>(std::numeric_limits<To>::max())) {
            return std::nullopt;
        }
    }
    return static_cast<To>(value);
}

// The larger and the smaller of two values of one type. With a NaN, the
// other value wins.
template <typename T>
    requires std::is_arithmetic_v<T>
constexpr T larger(T value, T other) {
    if constexpr (std::floating_point<T>) {
        if (std::isnan(value)) {
            return other;
        }
    }
    return other > value ? other : value;
}

template <typename T>
    requires std::is_arithmetic_v<T>
constexpr T smaller(T value, T other) {
    if constexpr (std::floating_point<T>) {
        if (std::isnan(value)) {
            return other;
        }
    }
    return other < value ? other : value;
}

// Numbers as decimal text. Integers in plain digits with a minus sign when
// negative; floating values in the shortest digits that read back as the same
// value, with ".0" for whole numbers ("1.0", "0.1", "-2.5"), in exponent form
// beyond 2^53 (2^24 for float) or below 0.0001 ("1e+16", "1e-05"); "nan",
// "inf" and "-inf" for the special values.
QString decimalText(int64_t value);
QString decimalText(uint64_t value);
QString decimalText(double value);
QString decimalText(float value);

template <std::integral T>
    requires(!std::same_as<T, int64_t> && !std::same_as<T, uint64_t> && !std::same_as<T, bool>)
QString decimalText(T value) {
    if constexpr (std::is_signed_v<T>) {
        return decimalText(static_cast<int64_t>(value));
    } else {
        return decimalText(static_cast<uint64_t>(value));
    }
}

}  // namespace lumo
