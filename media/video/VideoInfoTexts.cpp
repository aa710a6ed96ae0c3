/*
 * Turns raw picture and stream numbers into display text, testing each value before it is
 * formatted. Sizes go through a range-checked truncation, bitrates pick their unit by magnitude,
 * and frame rates are written in the current locale and then trimmed.
 */
#include "video/VideoInfoTexts.h"

#include <QLocale>

#include <cmath>
#include <cstdio>

namespace lumo {

namespace {

const QString kNoValue = QStringLiteral("—");

QString integerText(double value) {
    const auto whole = truncatedInteger(value);
    return whole ? QString::number(*whole) : kNoValue;
}

}  // namespace

std::optional<long long> truncatedInteger(double value) {
    // 2^63 is exactly representable; every double below it converts.
    constexpr double kLimit = 9223372036854775808.0;
    // Tested before the cast, since converting an out-of-range double to an integer is undefined.
    // The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does.
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit)
        return std::nullopt;
    return static_cast<long long>(std::trunc(value));
}

QString resolutionText(double width, double height) {
    return integerText(width) + QStringLiteral(" x ") + integerText(height);
}

QString bitrateText(float bitsPerSecond) {
    if (!std::isfinite(bitsPerSecond))
        return kNoValue;
    // 2 500 000 gives 2500 kilobits and 2.5 megabits, written "2.50 Mbit/s".
    const float kilobits = bitsPerSecond / 1000.0f;
    const float megabits = kilobits / 1000.0f;
    char text[64];
    if (megabits >= 1.0f)
        std::snprintf(text, sizeof text, "%.2f Mbit/s", double(megabits));
    else
        std::snprintf(text, sizeof text, "%.0f Kbit/s", double(kilobits));
    return QString::fromLatin1(text);
}

QString fpsValueText(float framesPerSecond) {
    if (!std::isfinite(framesPerSecond))
        return {};
    const QLocale locale;
    QString text = locale.toString(double(framesPerSecond), 'f', 2);
    // At most two fraction digits, trailing zeros dropped.
    const QString point = locale.decimalPoint();
    // "30.00" loses both zeros and then the bare point, leaving "30"; "29.97" stays whole.
    if (const qsizetype at = text.lastIndexOf(point); at >= 0) {
        qsizetype end = text.size();
        while (end > at + point.size() && text.at(end - 1) == locale.zeroDigit().at(0))
            --end;
        if (end == at + point.size())
            end = at;
        text.truncate(end);
    }
    return text;
}

}  // namespace lumo
