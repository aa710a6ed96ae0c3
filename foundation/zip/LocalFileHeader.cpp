#include "zip/LocalFileHeader.h"

#include "archive/SplitDataReader.h"

namespace lumo {

ArchiveResult<LocalFileHeader> LocalFileHeader::read(SplitData& data, SplitDataPosition& position) {
    SplitDataReader reader(data, position);
    if (reader.readUInt32() != kSignature && !reader.failed())
        return ZipError::unexpectedSignature;
    LocalFileHeader header;
    header.versionNeededToExtract = reader.readUInt16();
    header.generalPurposeBitFlag = reader.readUInt16();
    const uint16_t method = reader.readUInt16();
    if (!reader.failed()) {
        std::optional<CompressionMethod> known = compressionMethodFromRawValue(method);
        if (!known)
            return ArchiveError::unknownCompressionMethod(method);
        header.compressionMethod = *known;
    }
    header.lastModificationTime = reader.readUInt16();
    header.lastModificationDate = reader.readUInt16();
    header.crc32 = reader.readUInt32();
    header.compressedSize = reader.readUInt32();
    header.uncompressedSize = reader.readUInt32();
    header.fileNameLength = reader.readUInt16();
    header.extraFieldLength = reader.readUInt16();
    header.fileName = reader.readBytes(header.fileNameLength);
    header.extraField = reader.readBytes(header.extraFieldLength);
    if (ArchiveResult<void> status = reader.status(); !status.ok())
        return status.error();
    return header;
}

}  // namespace lumo
