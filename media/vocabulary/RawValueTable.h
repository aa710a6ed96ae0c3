#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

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
