/*
 * Formats doubles as text for debugging. Each finite, non-zero number is split into its shortest
 * digits and a decimal exponent, from which either a plain decimal or an exponent form is put
 * together. Sizes and rectangles join the results of the same number formatting.
 */
#include "debug/DebugDescription.h"

#include <QLocale>

#include <cmath>

namespace lumo {
namespace {

constexpr double kLowestDecimal = 1e-4;
constexpr double kFirstExponential = 9007199254740992.0;  // 2^53

// The shortest digits that read back as |value| (no dot) and the decimal
// exponent of the first digit: 390 gives "39", 2.
void shortestDigits(double value, QString& digits, int& exponent) {
    // The text looks like "3.9e+02": the digits lie before the "e", and the signed exponent after
    // it is read as an integer.
    const QString text = QString::number(std::abs(value), 'e', QLocale::FloatingPointShortest);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    digits = text.left(e);
    digits.remove(QLatin1Char('.'));
    exponent = text.mid(e + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
}

}  // namespace

QString DebugDescription::number(double value) {
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    const QString sign = std::signbit(value) ? QStringLiteral("-") : QString();
    // Zero is below the decimal range and would otherwise come out in exponent form; the sign is
    // kept, so negative zero gives "-0.0".
    if (value == 0)
        return sign + QStringLiteral("0.0");

    QString digits;
    int exponent = 0;
    shortestDigits(value, digits, exponent);
    const double magnitude = std::abs(value);
    if (magnitude < kLowestDecimal || magnitude >= kFirstExponential) {
        QString mantissa = digits.left(1);
        if (digits.size() > 1)
            mantissa += QLatin1Char('.') + digits.mid(1);
        // At least two exponent digits: 1e-5 has the digits "1" and exponent -5, and gives
        // "1e-05".
        const QString exponentDigits = QString::number(std::abs(exponent)).rightJustified(2, QLatin1Char('0'));
        return sign + mantissa + QLatin1Char('e') + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+')) + exponentDigits;
    }
    QString integerPart;
    QString fractionPart;
    if (exponent >= 0) {
        // The integer part takes exponent + 1 digits, filled up with zeros: "39" with exponent 2
        // becomes "390" and leaves no fraction.
        integerPart = digits.left(exponent + 1).leftJustified(exponent + 1, QLatin1Char('0'));
        fractionPart = digits.mid(exponent + 1);
    } else {
        integerPart = QStringLiteral("0");
        // Below 1, zeros stand between the point and the first digit: 0.0725 has "725" and
        // exponent -2, so one zero goes in front.
        fractionPart = QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    // A whole number still shows a fraction digit, as in "390.0".
    if (fractionPart.isEmpty())
        fractionPart = QStringLiteral("0");
    return sign + integerPart + QLatin1Char('.') + fractionPart;
}

QString DebugDescription::size(QSizeF size) {
    return QStringLiteral("(%1, %2)").arg(number(size.width()), number(size.height()));
}

QString DebugDescription::rect(QRectF rect) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

}  // namespace lumo
