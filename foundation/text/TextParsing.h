#pragma once

#include "format/LocaleContext.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumo {

// Reading dates, timestamps and numbers out of text. Failure shows in the
// result: nothing, 0 or −1 as each function says.

// text read with a date pattern in the user's locale and time zone (strict).
std::optional<QDateTime> date(const QString& text, const QString& format,
                              const LocaleContext& context = LocaleContext::current());

// The date text's number of seconds after 1970-01-01 00:00:00 UTC, when text is
// a number (as asDouble) greater than 0 that a date can hold.
std::optional<QDateTime> timestampDate(const QString& text);

// That date written with a date pattern.
std::optional<QString> timestampText(const QString& text, const QString& format,
                                     const LocaleContext& context = LocaleContext::current());

// The first integer in text: everything before the first decimal digit is
// skipped (a sign too, so "a-5" gives 5), then the digits are read; a value too
// large for 64 bits saturates. −1 when text holds no digit.
qint64 firstInteger(const QString& text);

// Strict decimal integers: an optional "+" or "-", then one or more ASCII
// digits and nothing else (no spaces), within the type's range.
std::optional<int32_t> asInt32(const QString& text);
std::optional<int64_t> asInt(const QString& text);
std::optional<int64_t> asInt64(const QString& text);
std::optional<uint32_t> asUInt32(const QString& text);
std::optional<uint64_t> asUInt(const QString& text);
std::optional<uint64_t> asUInt64(const QString& text);

// The same, 0 when the text is not such a number.
int32_t int32Value(const QString& text);
int64_t intValue(const QString& text);
int64_t int64Value(const QString& text);
uint32_t uint32Value(const QString& text);
uint64_t uintValue(const QString& text);
uint64_t uint64Value(const QString& text);

// Strict floating numbers: the whole text is one number ("+1.5", "-.5", "1e3",
// "inf", "nan", "0x1p-2"), no spaces. Values beyond the type's range become
// infinities, values too small for it zero.
std::optional<float> asFloat(const QString& text);
std::optional<double> asDouble(const QString& text);
float floatValue(const QString& text);
double doubleValue(const QString& text);

}  // namespace lumo
