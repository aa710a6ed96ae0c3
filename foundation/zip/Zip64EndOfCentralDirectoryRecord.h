#pragma once

#include "archive/ArchiveResult.h"
#include "archive/SplitData.h"
#include "zip/Zip64ExtendedInformationExtraField.h"

#include <cstdint>
#include <vector>

namespace lumo {

// The Zip64 end record: 56 bytes plus extensible data, with the 64-bit
// counts, size and offset of the central directory.
struct Zip64EndOfCentralDirectoryRecord {
    static constexpr uint32_t kSignature = 0x06064b50;

    int64_t sizeOfRecord = 0;  // bytes after this field
    uint16_t versionMadeBy = 0;
    uint16_t versionNeededToExtract = 0;
    uint32_t numberOfThisDisk = 0;
    uint32_t diskWhereCentralDirectoryStarts = 0;
    int64_t numberOfCentralDirectoryRecordsOnThisDisk = 0;
    int64_t totalNumberOfCentralDirectoryRecords = 0;
    int64_t sizeOfCentralDirectory = 0;
    int64_t offsetOfStartOfCentralDirectory = 0;
    std::vector<Zip64ExtendedInformationExtraField> extensibleData;

    // Reads the record at `position`; values of 2^63 or more give
    // ZipError::valueOutOfRange.
    static ArchiveResult<Zip64EndOfCentralDirectoryRecord> read(SplitData& data, SplitDataPosition& position);
};

}  // namespace lumo
