#pragma once

#include "archive/ArchiveResult.h"
#include "archive/SplitData.h"

#include <cstdint>
#include <vector>

namespace lumo {

// The classic end record that closes every ZIP archive: 22 bytes plus the
// archive comment, ending exactly where the last segment ends.
struct EndOfCentralDirectoryRecord {
    static constexpr uint32_t kSignature = 0x06054b50;
    static constexpr int64_t kFixedSize = 22;

    uint16_t numberOfThisDisk = 0;
    uint16_t diskWhereCentralDirectoryStarts = 0;
    uint16_t numberOfCentralDirectoryRecordsOnThisDisk = 0;
    uint16_t totalNumberOfCentralDirectoryRecords = 0;
    uint32_t sizeOfCentralDirectory = 0;
    uint32_t offsetOfStartOfCentralDirectory = 0;
    uint16_t commentLength = 0;
    std::vector<uint8_t> comment;

    // Reads the record at `position` and leaves the position behind it.
    static ArchiveResult<EndOfCentralDirectoryRecord> read(SplitData& data, SplitDataPosition& position);
};

// The places in the last segment where the end record may start, best first:
// the positions carrying the signature whose comment length ends the record
// exactly at the end of the segment, highest first, then the other positions
// carrying the signature, highest first. A comment may itself contain the
// signature's bytes, even a whole record; the caller tries the candidates in
// turn. Fails with ZipError::endOfCentralDirectoryRecordMissing when there
// are none. The search covers the last 65557 bytes (the record and the
// longest comment).
ArchiveResult<std::vector<int64_t>> endOfCentralDirectoryRecordCandidates(SplitData& data);

// The best candidate.
ArchiveResult<int64_t> findEndOfCentralDirectoryRecord(SplitData& data);

}  // namespace lumo
