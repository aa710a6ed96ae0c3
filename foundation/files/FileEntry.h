#pragma once

#include "archive/ArchiveResult.h"
#include "zip/CentralDirectoryFileHeader.h"
#include "archive/CompressionMethod.h"
#include "archive/SplitData.h"
#include "zip/ZipLimits.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// One file of a ZIP archive, built from its central directory header.
class FileEntry {
public:
    // The entry for `header`, names and comments read as UTF-8. Saturated
    // sizes, offset or disk number are taken from the header's Zip64 field
    // (the last one when there are several).
    static ArchiveResult<FileEntry> make(const CentralDirectoryFileHeader& header);

    // The name as UTF-8; empty when its bytes are not valid UTF-8.
    const std::string& filename() const { return m_filename; }
    // The file comment; nothing when empty or not valid UTF-8.
    const std::optional<std::string>& comment() const { return m_comment; }
    // The MS-DOS time and date read as UTC; the Unix epoch when they name no
    // real day or time.
    std::chrono::sys_seconds lastModification() const { return m_lastModification; }
    uint32_t checksum() const { return m_checksum; }
    int64_t compressedSize() const { return m_compressedSize; }
    int64_t uncompressedSize() const { return m_uncompressedSize; }
    CompressionMethod compressionMethod() const { return m_compressionMethod; }
    bool compressionOption1() const { return m_compressionOption1; }
    bool compressionOption2() const { return m_compressionOption2; }
    int64_t diskStartNumber() const { return m_diskStartNumber; }
    int64_t localHeaderOffset() const { return m_localHeaderOffset; }
    // Bytes of the name in the header (the local header repeats it).
    int64_t fileNameLength() const { return m_fileNameLength; }

    // The extracted contents. They must decode completely to exactly the
    // declared size with the declared CRC-32: a damaged DEFLATE stream or a
    // wrong size gives ZipError::damagedEntry, a wrong CRC
    // ZipError::checksumMismatch. Sizes beyond `limits` give
    // ZipError::entryTooLarge before anything is allocated.
    ArchiveResult<std::vector<uint8_t>> data(SplitData& data, const ZipLimits& limits = {}) const;

    // True when `bytes` are well-formed UTF-8 (no overlong forms, surrogates
    // or values above U+10FFFF).
    static bool isValidUtf8(const std::vector<uint8_t>& bytes);

private:
    FileEntry() = default;

    std::string m_filename;
    std::optional<std::string> m_comment;
    std::chrono::sys_seconds m_lastModification{};
    uint32_t m_checksum = 0;
    int64_t m_compressedSize = 0;
    int64_t m_uncompressedSize = 0;
    CompressionMethod m_compressionMethod = CompressionMethod::noCompression;
    bool m_compressionOption1 = false;
    bool m_compressionOption2 = false;
    int64_t m_diskStartNumber = 0;
    int64_t m_localHeaderOffset = 0;
    int64_t m_fileNameLength = 0;
};

}  // namespace lumo
