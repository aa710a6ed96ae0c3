#pragma once

#include "archive/ArchiveResult.h"
#include "archive/SplitData.h"

#include <cstdint>

namespace lumo {

// The 20-byte locator right in front of the end record of a Zip64 archive:
// where the Zip64 end record lies and how many disks the archive has.
struct Zip64EndOfCentralDirectoryLocator {
    static constexpr uint32_t kSignature = 0x07064b50;
    static constexpr int64_t kSize = 20;

    uint32_t diskWithZip64EndOfCentralDirectory = 0;
    int64_t offsetOfZip64EndOfCentralDirectory = 0;
    uint32_t totalNumberOfDisks = 0;

    static ArchiveResult<Zip64EndOfCentralDirectoryLocator> read(SplitData& data, SplitDataPosition& position);
};

}  // namespace lumo
