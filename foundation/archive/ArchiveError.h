#pragma once

#include "archive/BufferedReaderError.h"
#include "archive/CompressionError.h"
#include "files/FileError.h"
#include "gzip/GzipError.h"
#include "archive/RorivError.h"
#include "zip/ZipError.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace lumo {

template <typename E>
concept ArchiveErrorCode = std::is_same_v<E, FileError> || std::is_same_v<E, ZipError> ||
                           std::is_same_v<E, RorivError> || std::is_same_v<E, CompressionError> ||
                           std::is_same_v<E, GzipError> || std::is_same_v<E, BufferedReaderError>;

// One failure of the archive readers: a case of one of their error
// enumerations (plus the method number for ZipError::unknownCompressionMethod).
// Compares equal to a bare case: `error == ZipError::incomplete`.
class ArchiveError {
public:
    template <ArchiveErrorCode E>
    ArchiveError(E code) : m_code(code) {}

    static ArchiveError unknownCompressionMethod(uint16_t methodNumber);

    // The case when the error belongs to enumeration E.
    template <ArchiveErrorCode E>
    std::optional<E> as() const {
        if (const E* code = std::get_if<E>(&m_code))
            return *code;
        return std::nullopt;
    }
    // The method number carried by ZipError::unknownCompressionMethod (else 0).
    uint16_t methodNumber() const { return m_methodNumber; }
    // "ZipError.incomplete", "ZipError.unknownCompressionMethod(7)" ...
    std::string description() const;

    friend bool operator==(const ArchiveError&, const ArchiveError&) = default;

private:
    std::variant<FileError, ZipError, RorivError, CompressionError, GzipError, BufferedReaderError> m_code;
    uint16_t m_methodNumber = 0;
};

std::ostream& operator<<(std::ostream& stream, const ArchiveError& error);

}  // namespace lumo
