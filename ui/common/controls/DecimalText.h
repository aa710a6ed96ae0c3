#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace lumo {

// How a number is rounded to its last shown fraction digit.
enum class DecimalRoundingMode : uint8_t {
    Unset = 0,
    ceiling,   // towards +infinity
    floor,     // towards -infinity
    down,      // towards zero
    up,        // away from zero
    halfEven,  // nearest; a tie to the even digit
    halfDown,  // nearest; a tie towards zero
    halfUp,    // nearest; a tie away from zero
};

// A number as decimal text in a locale's way (its decimal point, its group
// separator every three integer digits, its minus sign), with at least
// `minimumFractionDigits` and at most `maximumFractionDigits` fraction digits.
// The number is taken at its shortest round-trip decimal digits, so 2.675 is
// rounded as 2.675 and not as its binary neighbour 2.67499...
class DecimalText {
public:
    static constexpr int kMaximumFractionDigits = 340;

    // 3.14159 with 1, 2 and halfUp gives "3.14". Negative digit counts count
    // as 0; a maximum below the minimum lowers the minimum to it. Unset
    // rounds as halfEven. Not-a-number and infinities give the locale's texts.
    static QString text(double value, int minimumFractionDigits, int maximumFractionDigits,
                        DecimalRoundingMode roundingMode, const QLocale& locale = QLocale());
};

}  // namespace lumo
