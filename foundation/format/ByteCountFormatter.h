#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

namespace lumo {

// Byte counts as people read them: "12 bytes", "340 KB", "1.5 MB", "2.14 GB".
// The count picks the largest allowed unit it reaches; kilobytes show no
// fraction, megabytes one digit and larger units two, trailing zeros dropped.
// Zero is spelled out ("Zero KB") unless numeric text is asked for.
class ByteCountFormatter {
public:
    enum class CountStyle {
        Unset = 0,
        File,     // 1000 bytes to the kilobyte
        Memory,   // 1024 bytes to the kilobyte
        Decimal,  // 1000
        Binary,   // 1024
    };

    // Allowed units, combined with |. None means all.
    enum Unit : uint32_t {
        UseDefault = 0,
        UseBytes = 1u << 0,
        UseKB = 1u << 1,
        UseMB = 1u << 2,
        UseGB = 1u << 3,
        UseTB = 1u << 4,
        UsePB = 1u << 5,
        UseEB = 1u << 6,
        UseAll = 0x7fu,
    };

    explicit ByteCountFormatter(const QLocale& locale = QLocale());

    void setCountStyle(CountStyle style) { m_countStyle = style; }
    void setAllowedUnits(uint32_t units) { m_allowedUnits = units; }
    void setIncludesUnit(bool includesUnit) { m_includesUnit = includesUnit; }
    void setAllowsNonnumericFormatting(bool allows) { m_allowsNonnumericFormatting = allows; }

    QString string(int64_t byteCount) const;

    // A formatter with every unit allowed and the given style.
    static QString string(int64_t byteCount, CountStyle style, const QLocale& locale = QLocale());

private:
    QLocale m_locale;
    CountStyle m_countStyle = CountStyle::File;
    uint32_t m_allowedUnits = UseDefault;
    bool m_includesUnit = true;
    bool m_allowsNonnumericFormatting = true;
};

}  // namespace lumo
