#pragma once

#include "vocabulary/DecodingError.h"

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <variant>

namespace lumo {

// One case of a closed vocabulary and the text it is stored as.
template <typename Enum>
struct RawValueEntry {
    Enum value;
    const char* rawValue;
};

// Lookups both ways over a vocabulary's table; the table's order is the
// order of allCases. Raw texts match exactly (case-sensitive, no trimming).
template <typename Enum, std::size_t Count>
class RawValueTable {
public:
    constexpr explicit RawValueTable(std::array<RawValueEntry<Enum>, Count> entries) : m_entries(entries) {}

    QString rawValue(Enum value) const {
        for (const auto& entry : m_entries)
            if (entry.value == value)
                return QString::fromLatin1(entry.rawValue);
        return {};
    }
    std::optional<Enum> fromRawValue(QStringView text) const {
        for (const auto& entry : m_entries)
            if (text == QLatin1String(entry.rawValue))
                return entry.value;
        return std::nullopt;
    }
    // The stored form: the raw text alone, as a JSON string.
    QJsonValue encode(Enum value) const { return QJsonValue(rawValue(value)); }
    // Anything but a string is a type mismatch; a string no case has is
    // corrupted data. No default stands in.
    std::variant<Enum, DecodingError> decode(const QJsonValue& value, const char* typeName) const {
        const QString type = QString::fromLatin1(typeName);
        if (!value.isString())
            return DecodingError{DecodingError::Kind::TypeMismatch, type, {}, QStringLiteral("Expected to decode a string.")};
        if (const std::optional<Enum> found = fromRawValue(value.toString()))
            return *found;
        return DecodingError{DecodingError::Kind::DataCorrupted, type, {},
                             QStringLiteral("Cannot initialize %1 from invalid String value %2").arg(type, value.toString())};
    }
    std::array<Enum, Count> allCases() const {
        std::array<Enum, Count> cases{};
        for (std::size_t i = 0; i < Count; ++i)
            cases[i] = m_entries[i].value;
        return cases;
    }

private:
    std::array<RawValueEntry<Enum>, Count> m_entries;
};

}  // namespace lumo
