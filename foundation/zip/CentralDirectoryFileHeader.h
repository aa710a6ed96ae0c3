#pragma once

#include "archive/ArchiveResult.h"
#include "archive/CompressionMethod.h"
#include "archive/SplitData.h"
#include "zip/Zip64ExtendedInformationExtraField.h"

#include <cstdint>
#include <vector>

namespace lumo {

// One file's header in the central directory: 46 bytes plus its name, extra
// fields and comment.
struct CentralDirectoryFileHeader {
    static constexpr uint32_t kSignature = 0x02014b50;
    static constexpr int64_t kFixedSize = 46;
    static constexpr int64_t kRecommendedMaximumSize = 65535;

    uint16_t versionMadeBy = 0;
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
    uint16_t fileCommentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalFileAttributes = 0;
    uint32_t externalFileAttributes = 0;
    uint32_t relativeOffsetOfLocalHeader = 0;
    std::vector<uint8_t> fileName;
    std::vector<Zip64ExtendedInformationExtraField> extraFields;
    std::vector<uint8_t> fileComment;

    // 46 + name + extra fields + comment.
    int64_t size() const { return kFixedSize + fileNameLength + extraFieldLength + fileCommentLength; }

    static ArchiveResult<CentralDirectoryFileHeader> read(SplitData& data, SplitDataPosition& position);
};

}  // namespace lumo
