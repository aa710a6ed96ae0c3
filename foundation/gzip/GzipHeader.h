#pragma once

#include "archive/ArchiveResult.h"
#include "archive/BufferedReader.h"
#include "archive/CRC.h"
#include "gzip/GzipCompressionMethod.h"
#include "gzip/GzipFlag.h"
#include "gzip/GzipOperatingSystem.h"
#include "archive/UnsafeReadingBuffer.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// The header of a GZIP member (RFC 1952) and a parser for it that can stop
// at any byte when a chunk runs out and go on with the next. Fields fill in as
// they are read; a field is set only once its whole read has succeeded.
class GzipHeader {
public:
    GzipHeader();

    // Parses from `buffer`, which must be made over the header's own
    // bufferedReader(), as far as its bytes go. Returns normally when the
    // header is complete or the bytes ran out (then isComplete() stays false
    // and parsing resumes at the same field with the next buffer); a
    // malformed header gives its GzipError.
    ArchiveResult<void> parse(UnsafeReadingBuffer& buffer);

    const std::optional<GzipCompressionMethod>& compressionMethod() const { return m_compressionMethod; }
    const std::optional<GzipFlag>& flags() const { return m_flags; }
    const std::optional<std::chrono::sys_seconds>& lastModificationTime() const { return m_lastModificationTime; }
    const std::optional<uint8_t>& compressionFlags() const { return m_compressionFlags; }
    const std::optional<GzipOperatingSystem>& operatingSystem() const { return m_operatingSystem; }
    const std::optional<uint16_t>& extraFieldsLength() const { return m_extraFieldsLength; }
    const std::optional<std::vector<uint8_t>>& extraFields() const { return m_extraFields; }
    // FNAME, read as ISO Latin-1 and given as UTF-8.
    const std::optional<std::string>& originalFileName() const { return m_originalFileName; }
    // FCOMMENT, read as ISO Latin-1 and given as UTF-8.
    const std::optional<std::string>& fileComment() const { return m_fileComment; }
    const std::optional<uint16_t>& headerChecksum() const { return m_headerChecksum; }
    bool isComplete() const { return m_isComplete; }
    bool isHederChecksumValid() const { return m_isHederChecksumValid; }
    // The field at which parsing resumes.
    int checkpoint() const { return m_checkpoint; }
    // Carries header bytes over chunk ends and checksums them; shared by
    // copies of the header.
    BufferedReader& bufferedReader() const { return *m_bufferedReader; }

private:
    ArchiveResult<void> parseStep(int step, UnsafeReadingBuffer& buffer);

    std::optional<GzipCompressionMethod> m_compressionMethod;
    std::optional<GzipFlag> m_flags;
    std::optional<std::chrono::sys_seconds> m_lastModificationTime;
    std::optional<uint8_t> m_compressionFlags;
    std::optional<GzipOperatingSystem> m_operatingSystem;
    std::optional<uint16_t> m_extraFieldsLength;
    std::optional<std::vector<uint8_t>> m_extraFields;
    std::optional<std::string> m_originalFileName;
    std::optional<std::string> m_fileComment;
    std::optional<uint16_t> m_headerChecksum;
    bool m_isComplete = false;
    bool m_isHederChecksumValid = true;
    std::shared_ptr<BufferedReader> m_bufferedReader;
    // The CRC-32 of the header bytes in front of the CRC16, kept once taken
    // out of the reader so that a CRC16 split over two chunks still compares
    // against it.
    std::optional<CRC<uint32_t>> m_headerCRC;
    int m_checkpoint = 0;
};

}  // namespace lumo
