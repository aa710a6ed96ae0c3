#pragma once

#include "archive/ArchiveResult.h"
#include "archive/CompressionMethod.h"
#include "archive/SplitDataReader.h"

#include <cstdint>

namespace lumo {

// What a local file header and a central directory file header both hold, in
// the order both store it: from the version needed to extract to the length
// of the extra field.
struct ZipFileHeaderFields {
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

    // Reads a header's signature: unexpectedSignature when it is another one.
    // A failed read stays in `reader`.
    static ArchiveResult<void> readSignature(SplitDataReader& reader, uint32_t signature);
    // Reads the shared fields; an unknown compression method is refused. A
    // failed read stays in `reader`.
    ArchiveResult<void> readSharedFields(SplitDataReader& reader);
};

}  // namespace lumo
