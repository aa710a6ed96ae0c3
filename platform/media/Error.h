#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace lumo {

// What kind of failure an error is; callers branch on this, never on text.
enum class ErrorKind {
    Unset = 0,
    InvalidInput,
    Unsupported,
    Io,
    NoSpace,
    Codec,
    Cancelled,
    Internal,
};

// An error object: a kind for the program, a domain and numeric code for
// the engine's callers (the "com.LumoSpatialEngine.error" codes among them),
// and a description for people. An empty description means no user information.
struct [[nodiscard]] Error {
    ErrorKind kind = ErrorKind::Unset;
    std::string domain;
    int64_t code = 0;
    std::string description;

    static Error make(ErrorKind kind, std::string description) {
        return Error{kind, {}, 0, std::move(description)};
    }
    bool isCancelled() const { return kind == ErrorKind::Cancelled; }
};

// A value or the error that prevented it. Test with ok(), never as a bool.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    T& value() { return std::get<T>(m_state); }
    const T& value() const { return std::get<T>(m_state); }
    const Error& error() const { return std::get<Error>(m_state); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> m_state;
};

// The result of an operation with no value.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool ok() const { return !m_failed; }
    const Error& error() const { return m_error; }

private:
    Error m_error;
    bool m_failed = false;
};

}  // namespace lumo
