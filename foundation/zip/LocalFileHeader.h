#pragma once

#include "archive/ArchiveResult.h"
#include "archive/SplitData.h"
#include "zip/ZipFileHeaderFields.h"

#include <cstdint>
#include <vector>

namespace lumo {

// The header in front of each entry's data: 30 bytes plus name and extra
// field (kept raw). The entry's data follows it directly.
struct LocalFileHeader : ZipFileHeaderFields {
    static constexpr uint32_t kSignature = 0x04034b50;
    static constexpr int64_t kFixedSize = 30;

    std::vector<uint8_t> fileName;
    std::vector<uint8_t> extraField;

    static ArchiveResult<LocalFileHeader> read(SplitData& data, SplitDataPosition& position);
};

}  // namespace lumo
