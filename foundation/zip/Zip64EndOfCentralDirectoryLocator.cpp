/*
 * Decodes the locator in stored order and checks the reader once, after the last field.
 */
#include "zip/Zip64EndOfCentralDirectoryLocator.h"

#include "archive/SplitDataReader.h"

namespace lumo {

ArchiveResult<Zip64EndOfCentralDirectoryLocator> Zip64EndOfCentralDirectoryLocator::read(
    SplitData& data, SplitDataPosition& position) {
    SplitDataReader reader(data, position);
    // A failed read must not pass for a wrong signature: ZipFile takes unexpectedSignature as "no
    // Zip64 here" and goes on with the classic record, while other errors end its attempt.
    if (reader.readUInt32() != kSignature && !reader.failed())
        return ZipError::unexpectedSignature;
    Zip64EndOfCentralDirectoryLocator locator;
    locator.diskWithZip64EndOfCentralDirectory = reader.readUInt32();
    const uint64_t offset = reader.readUInt64();
    locator.totalNumberOfDisks = reader.readUInt32();
    if (ArchiveResult<void> status = reader.status(); !status.ok())
        return status.error();
    if (offset > uint64_t(INT64_MAX))
        return ZipError::valueOutOfRange;
    locator.offsetOfZip64EndOfCentralDirectory = int64_t(offset);
    return locator;
}

}  // namespace lumo
