#pragma once

#include "archive/ArchiveResult.h"
#include "archive/SplitData.h"
#include "zip/Zip64ExtendedInformationExtraField.h"

#include <cstdint>
#include <vector>

namespace lumo {

// Reads the extra fields that a central directory header or a Zip64 end
// record carries. Only the Zip64 extended information field is known; other
// fields are skipped with a debug line.
class ExtensibleDataReader {
public:
    // The known fields met in `length` bytes at `position`, in order. An area
    // of 1 to 3 bytes (or a negative length) and fields running past the area
    // give ZipError::invalidExtraField.
    static ArchiveResult<std::vector<Zip64ExtendedInformationExtraField>> readExtensibleData(
        SplitData& data, SplitDataPosition& position, int64_t length);
};

}  // namespace lumo
