/*
 * Writes numbers as decimal text; the double and float overloads share floatingText and differ in
 * where the exponent form begins.
 */
#include "format/NumericConversions.h"

#include <array>
#include <charconv>

namespace lumo {
namespace {

template <std::floating_point T>
QString floatingText(T value, T exponentFrom) {
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    }
    const T magnitude = std::fabs(value);
    // Zero is excluded because it is below 0.0001 and would otherwise get an exponent; it comes
    // out as "0.0".
    const bool exponent = magnitude != 0 && (magnitude >= exponentFrom || magnitude < static_cast<T>(0.0001));
    std::array<char, 64> buffer{};
    // Without a precision, to_chars gives the shortest digits that read back as the same T. The
    // fixed form is limited to magnitudes from 0.0001 to below exponentFrom, so 64 characters are
    // enough.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      exponent ? std::chars_format::scientific : std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
    // Fixed text for a whole number has no point: 3 becomes "3.0".
    if (!exponent && !text.contains(u'.')) {
        text += QStringLiteral(".0");
    }
    return text;
}

}  // namespace

QString decimalText(int64_t value) {
    return QString::number(value);
}

QString decimalText(uint64_t value) {
    return QString::number(value);
}

QString decimalText(double value) {
    return floatingText(value, 9007199254740992.0);  // 2^53
}

QString decimalText(float value) {
    return floatingText(value, 16777216.0f);  // 2^24
}

}  // namespace lumo
