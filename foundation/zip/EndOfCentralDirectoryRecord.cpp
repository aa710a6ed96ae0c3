/*
 * Locates and reads the record that closes a ZIP archive. Because a comment of varying length
 * follows its fixed part, the search runs backwards through the end of the last segment and lists
 * the places where the signature occurs, the most plausible first. read() then takes a position at
 * such a signature and accepts the record only if it ends exactly where its segment ends.
 */
#include "zip/EndOfCentralDirectoryRecord.h"

#include "archive/SplitDataReader.h"

#include <algorithm>

namespace lumo {

ArchiveResult<EndOfCentralDirectoryRecord> EndOfCentralDirectoryRecord::read(SplitData& data,
                                                                             SplitDataPosition& position) {
    SplitDataReader reader(data, position);
    // A failed read passes this test on purpose, so that status() below reports the read error
    // instead of a wrong signature.
    if (reader.readUInt32() != kSignature && !reader.failed())
        return ZipError::unexpectedSignature;
    EndOfCentralDirectoryRecord record;
    record.numberOfThisDisk = reader.readUInt16();
    record.diskWhereCentralDirectoryStarts = reader.readUInt16();
    record.numberOfCentralDirectoryRecordsOnThisDisk = reader.readUInt16();
    record.totalNumberOfCentralDirectoryRecords = reader.readUInt16();
    record.sizeOfCentralDirectory = reader.readUInt32();
    record.offsetOfStartOfCentralDirectory = reader.readUInt32();
    record.commentLength = reader.readUInt16();
    record.comment = reader.readBytes(record.commentLength);
    if (ArchiveResult<void> status = reader.status(); !status.ok())
        return status.error();
    // In a 100-byte segment, a record at 70 with an 8-byte comment ends at 70 + 22 + 8 = 100 and
    // passes; a 3-byte comment ends at 95 and does not.
    if (position.offset != data.segmentLength(position.segment))
        return ZipError::unexpectedBytes;
    return record;
}

ArchiveResult<std::vector<int64_t>> endOfCentralDirectoryRecordCandidates(SplitData& data) {
    const int64_t last = data.segmentCount() - 1;
    const int64_t length = data.segmentLength(last);
    if (last < 0 || length < EndOfCentralDirectoryRecord::kFixedSize)
        return ZipError::endOfCentralDirectoryRecordMissing;
    // The comment length is a 16-bit field, so the record cannot start earlier than this; shorter
    // segments are searched from 0.
    const int64_t lowest = std::max<int64_t>(0, length - (EndOfCentralDirectoryRecord::kFixedSize + 65535));
    SplitDataPosition position{last, lowest};
    ArchiveResult<std::vector<uint8_t>> tail = data.read(position, length - lowest);
    if (!tail.ok())
        return recordReadError(tail.error());
    const std::vector<uint8_t>& bytes = tail.value();
    // Takes offsets within the segment, as candidates are. The cast to uint32_t keeps the shift by
    // 24 out of a signed int's sign bit.
    auto at = [&](int64_t candidate, int index) { return uint32_t(bytes[size_t(candidate - lowest + index)]); };

    std::vector<int64_t> consistent;
    std::vector<int64_t> others;
    for (int64_t candidate = length - EndOfCentralDirectoryRecord::kFixedSize; candidate >= lowest; --candidate) {
        const uint32_t signature = at(candidate, 0) | at(candidate, 1) << 8 | at(candidate, 2) << 16 |
                                   at(candidate, 3) << 24;
        if (signature != EndOfCentralDirectoryRecord::kSignature)
            continue;
        const int64_t commentLength = int64_t(at(candidate, 20) | at(candidate, 21) << 8);
        // The signature's bytes may also turn up inside a comment or file data, so a match whose
        // comment ends exactly at the segment's end ranks higher.
        if (candidate + EndOfCentralDirectoryRecord::kFixedSize + commentLength == length)
            consistent.push_back(candidate);
        else
            others.push_back(candidate);
    }
    if (consistent.empty() && others.empty())
        return ZipError::endOfCentralDirectoryRecordMissing;
    // Within each group, later offsets come first. With length 1000, matches at 978 (comment 0),
    // 900 (comment 10) and 800 (comment 178) give 978, 800, 900.
    consistent.insert(consistent.end(), others.begin(), others.end());
    return consistent;
}

ArchiveResult<int64_t> findEndOfCentralDirectoryRecord(SplitData& data) {
    ArchiveResult<std::vector<int64_t>> candidates = endOfCentralDirectoryRecordCandidates(data);
    if (!candidates.ok())
        return candidates.error();
    // A successful result holds at least one candidate, so front() has an element to return.
    return candidates.value().front();
}

}  // namespace lumo
