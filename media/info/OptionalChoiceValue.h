#pragma once

#include <QVariant>

#include <optional>

namespace lumo::optionalChoiceValue {

// How the batch parameter models hand an optional choice to QML and take it
// back: an absent choice is undefined (null reads as absent too), a present
// one its raw text, or a boolean for a flag.

inline bool isAbsent(const QVariant& value) { return !value.isValid() || value.isNull(); }

template <typename Enum, typename RawValue>
QVariant toVariant(const std::optional<Enum>& value, RawValue rawValue) {
    return value ? QVariant(rawValue(*value)) : QVariant();
}

inline QVariant toVariant(const std::optional<bool>& flag) { return flag ? QVariant(*flag) : QVariant(); }

inline std::optional<bool> flagFromVariant(const QVariant& value) {
    return isAbsent(value) ? std::nullopt : std::optional<bool>(value.toBool());
}

}  // namespace lumo::optionalChoiceValue
