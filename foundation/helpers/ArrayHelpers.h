#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace lumo {

// The index that indexOfObject gives when the value is absent.
inline constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();

// The elements of items in order, each dropped when isDuplicate(candidate, kept)
// holds for an element already kept: the first of each group survives. The
// predicate is called exactly so, candidate first, and need not be an equivalence.
template <typename Container, typename Predicate>
Container removingDuplicates(const Container& items, Predicate isDuplicate) {
    Container result;
    for (const auto& candidate : items) {
        const bool duplicate = std::any_of(result.begin(), result.end(),
                                           [&](const auto& kept) { return isDuplicate(candidate, kept); });
        if (!duplicate) {
            result.push_back(candidate);
        }
    }
    return result;
}

// The element at index, or nothing when index is outside the container. The
// check is made whether or not the caller asks for it: an index the caller
// believed valid but is not gives nothing instead of reading past the end.
template <typename Container>
auto elementAt(const Container& items, qint64 index, bool checked = true)
    -> std::optional<std::decay_t<decltype(*items.begin())>> {
    (void)checked;
    if (index < 0 || index >= static_cast<qint64>(items.size())) {
        return std::nullopt;
    }
    return *std::next(items.begin(), static_cast<std::ptrdiff_t>(index));
}

// Removes the first element equal to value, if any.
template <typename Container, typename Value>
void removeFirstOccurrence(Container& items, const Value& value) {
    const auto found = std::find(items.begin(), items.end(), value);
    if (found != items.end()) {
        items.erase(found);
    }
}

// For each of values in order, removes every element equal to it.
template <typename Container, typename Values>
void removeAll(Container& items, const Values& values) {
    for (const auto& value : values) {
        items.erase(std::remove(items.begin(), items.end(), value), items.end());
    }
}

// The index of the first element equal to value (QVariant equality, so 1 and
// 1.0 match), or kNotFound.
qint64 indexOfObject(const QVariantList& items, const QVariant& value);

// Removes the element at indexOfObject(items, value), if any: only the first.
void removeObject(QVariantList& items, const QVariant& value);

// Each text followed by separator, then the last character dropped; the empty
// text when the whole is blank. With a longer separator only its last character
// goes: ["a", "b"] with ", " gives "a, b,".
QString joinedText(const QStringList& texts, const QString& separator);

}  // namespace lumo
