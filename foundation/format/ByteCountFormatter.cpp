/*
 * Turns a byte count into a short localized text such as "1.5 MB". The settings narrow the units
 * and choose base 1000 or 1024; string() then picks a unit, divides, moves up a unit if rounding
 * calls for it, and joins number and name. The unit table drives all of this, since a row's index
 * is also the power of the base.
 */
#include "format/ByteCountFormatter.h"

#include <cmath>

namespace lumo {
namespace {

struct UnitDescription {
    uint32_t flag;
    int fractionDigits;
    const char* name;
};

// Index = power of the base.
constexpr UnitDescription kUnits[] = {
    {ByteCountFormatter::UseBytes, 0, "bytes"}, {ByteCountFormatter::UseKB, 0, "KB"},
    {ByteCountFormatter::UseMB, 1, "MB"},       {ByteCountFormatter::UseGB, 2, "GB"},
    {ByteCountFormatter::UseTB, 2, "TB"},       {ByteCountFormatter::UsePB, 2, "PB"},
    {ByteCountFormatter::UseEB, 2, "EB"},
};
constexpr int kUnitCount = static_cast<int>(std::size(kUnits));

bool isChinese(const QLocale& locale) {
    return locale.language() == QLocale::Chinese;
}

QString unitName(int power, double value, const QLocale& locale) {
    if (power == 0) {
        if (isChinese(locale)) {
            return QStringLiteral("字节");
        }
        return std::fabs(value) == 1.0 ? QStringLiteral("byte") : QStringLiteral("bytes");
    }
    return QString::fromLatin1(kUnits[power].name);
}

// With no fraction digits the trimming is skipped, so "100" keeps its zeros. Otherwise zeros go
// from the end, and the decimal point goes too when nothing is left after it.
QString numberText(double value, int fractionDigits, const QLocale& locale) {
    QString text = locale.toString(value, 'f', fractionDigits);
    if (fractionDigits > 0) {
        // Adaptive: "1.50" shows as "1.5" and "2.0" as "2".
        const QString point = locale.decimalPoint();
        const qsizetype pointAt = text.lastIndexOf(point);
        if (pointAt >= 0) {
            qsizetype end = text.size();
            while (end > pointAt + point.size() && text[end - 1] == locale.zeroDigit()[0]) {
                --end;
            }
            if (end == pointAt + point.size()) {
                end = pointAt;
            }
            text.truncate(end);
        }
    }
    return text;
}

}  // namespace

ByteCountFormatter::ByteCountFormatter(const QLocale& locale) : m_locale(locale) {}

QString ByteCountFormatter::string(int64_t byteCount, CountStyle style, const QLocale& locale) {
    ByteCountFormatter formatter(locale);
    formatter.setCountStyle(style);
    formatter.setAllowedUnits(UseAll);
    return formatter.string(byteCount);
}

QString ByteCountFormatter::string(int64_t byteCount) const {
    const uint32_t allowed = (m_allowedUnits & UseAll) == 0 ? UseAll : (m_allowedUnits & UseAll);
    const double base = (m_countStyle == CountStyle::Memory || m_countStyle == CountStyle::Binary) ? 1024.0 : 1000.0;
    int smallest = 0;
    // Ends within the table: stray bits are masked off and an empty set became UseAll, so at least
    // one flag matches.
    while (!(allowed & kUnits[smallest].flag)) {
        ++smallest;
    }
    auto join = [this](const QString& number, const QString& unit) {
        return m_includesUnit ? number + u' ' + unit : number;
    };

    if (byteCount == 0 && m_allowsNonnumericFormatting) {
        // Zero names the kilobyte when it may, not bytes.
        const int power = (smallest == 0 && (allowed & UseKB)) ? 1 : smallest;
        const QString zero = isChinese(m_locale) ? QStringLiteral("零") : QStringLiteral("Zero");
        return join(zero, unitName(power, 0.0, m_locale));
    }

    // Converting before taking the absolute value keeps the lowest int64_t from overflowing.
    const double magnitude = std::fabs(static_cast<double>(byteCount));
    int power = smallest;
    // The last unit reached wins: 1,500,000 reaches KB and MB and gives 1.5 MB. A count below
    // every allowed unit stays in the smallest one, so 500 bytes with only MB allowed shows "0
    // MB".
    for (int candidate = smallest; candidate < kUnitCount; ++candidate) {
        if ((allowed & kUnits[candidate].flag) && magnitude >= std::pow(base, candidate)) {
            power = candidate;
        }
    }
    double value = static_cast<double>(byteCount) / std::pow(base, power);
    // A count that rounds up to a whole next unit shows in that unit ("1 MB", not "1,000 KB").
    for (int next = power + 1; next < kUnitCount; ++next) {
        if (!(allowed & kUnits[next].flag)) {
            continue;
        }
        // Rounds as the text will. 999,950 bytes are 999.95 KB, which rounds to 1000 and becomes
        // "1 MB"; 999,499 stays "999 KB". Only the nearest larger allowed unit is tried.
        const double scale = std::pow(10.0, kUnits[power].fractionDigits);
        if (std::round(std::fabs(value) * scale) / scale >= std::pow(base, next - power)) {
            value = static_cast<double>(byteCount) / std::pow(base, next);
            power = next;
        }
        break;
    }
    return join(numberText(value, kUnits[power].fractionDigits, m_locale), unitName(power, value, m_locale));
}

}  // namespace lumo
