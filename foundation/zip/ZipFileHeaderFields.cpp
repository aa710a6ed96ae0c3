/*
 * Reads the part that both kinds of file header share, through a reader owned by the caller, who
 * reads on from the same place.
 */
#include "zip/ZipFileHeaderFields.h"

#include "zip/ZipError.h"

namespace lumo {

ArchiveResult<void> ZipFileHeaderFields::readSignature(SplitDataReader& reader, uint32_t signature) {
    if (reader.readUInt32() != signature && !reader.failed())
        return ZipError::unexpectedSignature;
    return {};
}

ArchiveResult<void> ZipFileHeaderFields::readSharedFields(SplitDataReader& reader) {
    versionNeededToExtract = reader.readUInt16();
    generalPurposeBitFlag = reader.readUInt16();
    const uint16_t method = reader.readUInt16();
    // A method number from a failed read means nothing; without this test, a truncated header
    // could be reported as an unknown compression method.
    if (!reader.failed()) {
        std::optional<CompressionMethod> known = compressionMethodFromRawValue(method);
        if (!known)
            return ArchiveError::unknownCompressionMethod(method);
        compressionMethod = *known;
    }
    lastModificationTime = reader.readUInt16();
    lastModificationDate = reader.readUInt16();
    crc32 = reader.readUInt32();
    compressedSize = reader.readUInt32();
    uncompressedSize = reader.readUInt32();
    fileNameLength = reader.readUInt16();
    extraFieldLength = reader.readUInt16();
    // Success here does not prove that the fields were read: the caller must still check the
    // reader's status before using them, the two lengths included.
    return {};
}

}  // namespace lumo
