#pragma once

#include "archive/ArchiveError.h"

#include <utility>
#include <variant>

namespace lumo {

// A value of the archive readers or the error that prevented it (the
// foundation's counterpart of Result<T>). Test with ok(), never as a bool.
template <typename T>
class [[nodiscard]] ArchiveResult {
public:
    ArchiveResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    ArchiveResult(ArchiveError error) : m_state(std::in_place_index<1>, std::move(error)) {}
    template <ArchiveErrorCode E>
    ArchiveResult(E code) : m_state(std::in_place_index<1>, ArchiveError(code)) {}

    bool ok() const { return m_state.index() == 0; }
    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    const ArchiveError& error() const { return std::get<1>(m_state); }

private:
    std::variant<T, ArchiveError> m_state;
};

// The result of an archive operation with no value.
template <>
class [[nodiscard]] ArchiveResult<void> {
public:
    ArchiveResult() = default;
    ArchiveResult(ArchiveError error) : m_error(std::move(error)) {}
    template <ArchiveErrorCode E>
    ArchiveResult(E code) : m_error(ArchiveError(code)) {}

    bool ok() const { return !m_error.has_value(); }
    const ArchiveError& error() const { return *m_error; }

private:
    std::optional<ArchiveError> m_error;
};

}  // namespace lumo
