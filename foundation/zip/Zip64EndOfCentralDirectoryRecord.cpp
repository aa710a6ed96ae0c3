/*
 * Decodes the Zip64 end record in two steps: the fixed fields through one reader, then the
 * extensible data from where that reader stopped. The 64-bit values are held as unsigned locals
 * until both the read and their range are checked.
 */
#include "zip/Zip64EndOfCentralDirectoryRecord.h"

#include "archive/ExtensibleDataReader.h"
#include "archive/SplitDataReader.h"

namespace lumo {

ArchiveResult<Zip64EndOfCentralDirectoryRecord> Zip64EndOfCentralDirectoryRecord::read(SplitData& data,
                                                                                       SplitDataPosition& position) {
    SplitDataReader reader(data, position);
    if (reader.readUInt32() != kSignature && !reader.failed())
        return ZipError::unexpectedSignature;
    const uint64_t sizeOfRecord = reader.readUInt64();
    Zip64EndOfCentralDirectoryRecord record;
    record.versionMadeBy = reader.readUInt16();
    record.versionNeededToExtract = reader.readUInt16();
    record.numberOfThisDisk = reader.readUInt32();
    record.diskWhereCentralDirectoryStarts = reader.readUInt32();
    const uint64_t recordsOnThisDisk = reader.readUInt64();
    const uint64_t totalRecords = reader.readUInt64();
    const uint64_t size = reader.readUInt64();
    const uint64_t offset = reader.readUInt64();
    if (ArchiveResult<void> status = reader.status(); !status.ok())
        return status.error();
    // Checked before the casts below, since a value of 2^63 or more would not fit int64_t and
    // could come out as a negative size or offset.
    for (uint64_t value : {sizeOfRecord, recordsOnThisDisk, totalRecords, size, offset}) {
        if (value > uint64_t(INT64_MAX))
            return ZipError::valueOutOfRange;
    }
    record.sizeOfRecord = int64_t(sizeOfRecord);
    record.numberOfCentralDirectoryRecordsOnThisDisk = int64_t(recordsOnThisDisk);
    record.totalNumberOfCentralDirectoryRecords = int64_t(totalRecords);
    record.sizeOfCentralDirectory = int64_t(size);
    record.offsetOfStartOfCentralDirectory = int64_t(offset);
    // The record's size leaves out the signature and the size field itself, but counts the other
    // fixed fields: 2 + 2 + 4 + 4 + 4 * 8 = 44 bytes. A size of 44 thus means no extensible data,
    // and 76 means 32 bytes of it.
    ArchiveResult<std::vector<Zip64ExtendedInformationExtraField>> fields =
        ExtensibleDataReader::readExtensibleData(data, position, record.sizeOfRecord - 44);
    if (!fields.ok())
        return recordReadError(fields.error());
    record.extensibleData = std::move(fields.value());
    return record;
}

}  // namespace lumo
