#pragma once

#include "archive/ArchiveResult.h"
#include "archive/CompressionMethod.h"
#include "archive/SplitData.h"

#include <cstdint>
#include <vector>

namespace lumo {

// The header in front of each entry's data: 30 bytes plus name and extra
// field (kept raw). The entry's data follows it directly.
struct LocalFileHeader {
    static constexpr uint32_t kSignature = 0x04034b50;
    static constexpr int64_t kFixedSize = 30;

    uint16_t versionNeededToExtract = 0;
    uint16_t generalPurposeBitFlag = 0;
    CompressionMethod compressionMethod = CompressionMethod::noCompression;
    uint16_t lastModificationTime = 0;
    uint16_t lastModificationDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t fileNameLength = 0;
    uint16_t extraFieldLength = 0;
    std::vector<uint8_t> fileName;
    std::vector<uint8_t> extraField;

    static ArchiveResult<LocalFileHeader> read(SplitData& data, SplitDataPosition& position);
};

}  // namespace lumo
