/*
 * Formats a double with a bounded number of fraction digits by rounding its decimal digits instead
 * of the binary value. The shortest digits that read back as the same double are split at the
 * decimal point, rounded with a carry, then trimmed or padded. Only after that are they turned
 * into text with the locale's separators, point and sign.
 */
#include "controls/DecimalText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumo {
namespace {

// |value| as decimal digits with the position of the decimal point:
// value = 0.d1d2d3... x 10^pointPosition.
struct Digits {
    // Most significant digit first: 12.5 is 1, 2, 5 with position 2, and 0.05 is a single 5 with
    // position -1.
    std::vector<int> digits;
    int pointPosition = 0;
};

Digits shortestDigits(double magnitude) {
    Digits result;
    if (magnitude == 0) {
        result.digits = {0};
        result.pointPosition = 1;
        return result;
    }
    const QString text = QString::number(magnitude, 'e', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    for (QChar c : text.left(e)) {
        if (c.isDigit())
            result.digits.push_back(c.digitValue());
    }
    // The exponent counts from behind the first digit and pointPosition from before it, hence the
    // added one: 1234.5 prints as 1.2345e+03 and gets position 4.
    result.pointPosition = text.mid(e + 1).toInt() + 1;
    return result;
}

// Decides whether the kept digits grow by one in magnitude. The sign matters to ceiling and floor
// because the digits carry none: -1.21 cut to one fraction digit stays -1.2 under ceiling and
// becomes -1.3 under floor.
bool roundsAway(DecimalRoundingMode mode, bool negative, int firstDropped, bool restNonZero, int lastKept) {
    const bool anyDropped = firstDropped != 0 || restNonZero;
    if (!anyDropped)
        return false;
    switch (mode) {
    case DecimalRoundingMode::ceiling: return !negative;
    case DecimalRoundingMode::floor: return negative;
    case DecimalRoundingMode::down: return false;
    case DecimalRoundingMode::up: return true;
    case DecimalRoundingMode::halfDown:
        return firstDropped > 5 || (firstDropped == 5 && restNonZero);
    case DecimalRoundingMode::halfUp:
        return firstDropped >= 5;
    // Unset rounds as halfEven does.
    case DecimalRoundingMode::halfEven:
    case DecimalRoundingMode::Unset: break;
    }
    if (firstDropped != 5)
        return firstDropped > 5;
    // An exact tie goes to the even neighbour: with two digits 0.125 gives 0.12 and 0.375 gives
    // 0.38.
    return restNonZero || (lastKept % 2 == 1);
}

QString grouped(const QString& integerDigits, const QString& separator) {
    QString out;
    const qsizetype count = integerDigits.size();
    for (qsizetype i = 0; i < count; ++i) {
        // Groups are counted from the right: 1234567 gets a separator where 6 and 3 digits remain.
        if (i > 0 && (count - i) % 3 == 0)
            out += separator;
        out += integerDigits[i];
    }
    return out;
}

}  // namespace

QString DecimalText::text(double value, int minimumFractionDigits, int maximumFractionDigits,
                          DecimalRoundingMode roundingMode, const QLocale& locale) {
    if (std::isnan(value))
        return locale.toString(value);
    if (std::isinf(value))
        return locale.toString(value);
    const int maximum = std::clamp(maximumFractionDigits, 0, kMaximumFractionDigits);
    // A minimum above the maximum is lowered to it, so the padding below cannot undo the rounding.
    const int minimum = std::clamp(minimumFractionDigits, 0, maximum);
    const bool negative = std::signbit(value);

    const Digits source = shortestDigits(std::abs(value));
    // Integer digits and fraction digits, padded so that every kept position exists.
    std::vector<int> integer;
    std::vector<int> fraction;
    for (int i = 0; i < source.pointPosition; ++i)
        integer.push_back(i < int(source.digits.size()) ? source.digits[i] : 0);
    if (integer.empty())
        integer.push_back(0);
    // Zeros between the point and the first digit are not in the source digits: 0.05 has position
    // -1 and needs one of them before its 5.
    const int leadingZeros = source.pointPosition < 0 ? -source.pointPosition : 0;
    fraction.assign(leadingZeros, 0);
    for (int i = std::max(source.pointPosition, 0); i < int(source.digits.size()); ++i)
        fraction.push_back(source.digits[i]);

    // Round to `maximum` fraction digits.
    if (int(fraction.size()) > maximum) {
        const int firstDropped = fraction[maximum];
        bool restNonZero = false;
        for (std::size_t i = maximum + 1; i < fraction.size(); ++i)
            restNonZero = restNonZero || fraction[i] != 0;
        // When no fraction digit is kept, the last integer digit settles a tie: under halfEven 2.5
        // gives 2 and 3.5 gives 4.
        const int lastKept = maximum > 0 ? fraction[maximum - 1] : integer.back();
        fraction.resize(maximum);
        if (roundsAway(roundingMode, negative, firstDropped, restNonZero, lastKept)) {
            // A carry may run through both parts. Rounding 9.96 up to one digit turns the fraction
            // 9 into 0, then the integer 9 into 0, and the carry left over puts a 1 in front:
            // 10.0.
            int carry = 1;
            for (int i = int(fraction.size()) - 1; i >= 0 && carry; --i) {
                fraction[i] += carry;
                carry = fraction[i] / 10;
                fraction[i] %= 10;
            }
            for (int i = int(integer.size()) - 1; i >= 0 && carry; --i) {
                integer[i] += carry;
                carry = integer[i] / 10;
                integer[i] %= 10;
            }
            if (carry)
                integer.insert(integer.begin(), 1);
        }
    }
    // Trimming comes after rounding because a carry can leave new zeros at the end.
    while (int(fraction.size()) > minimum && fraction.back() == 0)
        fraction.pop_back();
    while (int(fraction.size()) < minimum)
        fraction.push_back(0);
    while (integer.size() > 1 && integer.front() == 0)
        integer.erase(integer.begin());

    QString integerText;
    for (int digit : integer)
        integerText += QChar(u'0' + digit);
    QString out = grouped(integerText, locale.groupSeparator());
    if (!fraction.empty()) {
        out += locale.decimalPoint();
        for (int digit : fraction)
            out += QChar(u'0' + digit);
    }
    // Judged on the rounded digits, so that -0.004 with at most two digits under halfEven shows no
    // minus sign; negative zero loses its sign here too.
    const bool allZero = std::all_of(integer.begin(), integer.end(), [](int d) { return d == 0; }) &&
                         std::all_of(fraction.begin(), fraction.end(), [](int d) { return d == 0; });
    if (negative && !allZero)
        out = locale.negativeSign() + out;
    return out;
}

}  // namespace lumo
