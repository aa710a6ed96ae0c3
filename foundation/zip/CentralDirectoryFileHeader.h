#pragma once

#include "archive/ArchiveResult.h"
#include "archive/SplitData.h"
#include "zip/Zip64ExtendedInformationExtraField.h"
#include "zip/ZipFileHeaderFields.h"

#include <cstdint>
#include <vector>

namespace lumo {

// One file's header in the central directory: 46 bytes plus its name, extra
// fields and comment.
struct CentralDirectoryFileHeader : ZipFileHeaderFields {
    static constexpr uint32_t kSignature = 0x02014b50;
    static constexpr int64_t kFixedSize = 46;
    static constexpr int64_t kRecommendedMaximumSize = 65535;

    uint16_t versionMadeBy = 0;  // stored before the shared fields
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
