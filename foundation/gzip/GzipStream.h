#pragma once

#include "archive/ArchiveResult.h"
#include "archive/BufferedReader.h"
#include "archive/CRC.h"
#include "gzip/GzipHeader.h"
#include "archive/RawInflater.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumo {

// Decodes a GZIP file (RFC 1952) delivered in chunks of any size: each call
// returns the bytes that its chunk yields. The header may be split anywhere;
// the body goes through a raw DEFLATE decoder until its stream ends, and the
// 8-byte footer that follows is read and checked there and then (CRC-32 first,
// then the size modulo 2^32). Members written one after another (as
// `cat a.gz b.gz` makes) decode one after another; the header fields are
// those of the first member. Used from one thread at a time.
class GzipStream {
public:
    // CompressionError::initFailed when the decoder cannot be set up.
    static ArchiveResult<std::unique_ptr<GzipStream>> make();

    // The decoded bytes of `chunk` (possibly none). With `isFinal`, the input
    // must end right after a member's footer, else GzipError::invalidFooter.
    // Damaged DEFLATE data gives CompressionError::processingError. After an
    // error or the final call the stream has no further use: later calls
    // repeat the error (or give CompressionError::processingError).
    ArchiveResult<std::vector<uint8_t>> process(std::span<const uint8_t> chunk, bool isFinal);

    const GzipHeader& fileHeader() const { return m_fileHeader; }
    // FNAME of the first member (absent until read, and when there is none).
    const std::optional<std::string>& fileName() const { return m_fileHeader.originalFileName(); }
    // MTIME of the first member (absent until read).
    const std::optional<std::chrono::sys_seconds>& modificationDate() const {
        return m_fileHeader.lastModificationTime();
    }
    // The running CRC-32 and byte count of the current member's output.
    const CRC<uint32_t>& uncompressedDataChecksum() const { return m_uncompressedDataChecksum; }
    int64_t uncompressedDataSize() const { return m_uncompressedDataSize; }
    // Members whose footer has been read and checked.
    int64_t completedMembers() const { return m_completedMembers; }

private:
    enum class Phase { Unset = 0, header, body, footer, memberEnd, finished };

    explicit GzipStream(RawInflater inflater);
    ArchiveResult<void> decodeBody(const uint8_t*& input, int64_t& count, std::vector<uint8_t>& output);
    ArchiveResult<void> checkFooter(const std::vector<uint8_t>& footer);
    GzipHeader& currentHeader() { return m_memberHeader ? *m_memberHeader : m_fileHeader; }

    GzipHeader m_fileHeader;
    std::optional<GzipHeader> m_memberHeader;  // of the second and later members
    RawInflater m_inflater;
    CRC<uint32_t> m_uncompressedDataChecksum = CRC<uint32_t>::crc32();
    int64_t m_uncompressedDataSize = 0;
    BufferedReader m_footerReader{true};
    Phase m_phase = Phase::header;
    int64_t m_completedMembers = 0;
    std::optional<ArchiveError> m_error;
    std::vector<uint8_t> m_round;  // the decoder's 64 KiB output buffer, made once
};

}  // namespace lumo
