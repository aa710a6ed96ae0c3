#include "zip/CentralDirectoryFileHeader.h"

#include "archive/ExtensibleDataReader.h"
#include "archive/SplitDataReader.h"
#include "zip/ZipLog.h"

namespace lumo {

ArchiveResult<CentralDirectoryFileHeader> CentralDirectoryFileHeader::read(SplitData& data,
                                                                           SplitDataPosition& position) {
    SplitDataReader reader(data, position);
    if (reader.readUInt32() != kSignature && !reader.failed())
        return ZipError::unexpectedSignature;
    CentralDirectoryFileHeader header;
    header.versionMadeBy = reader.readUInt16();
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
    header.fileCommentLength = reader.readUInt16();
    header.diskNumberStart = reader.readUInt16();
    header.internalFileAttributes = reader.readUInt16();
    header.externalFileAttributes = reader.readUInt32();
    header.relativeOffsetOfLocalHeader = reader.readUInt32();
    if (ArchiveResult<void> status = reader.status(); !status.ok())
        return status.error();
    if (header.size() > kRecommendedMaximumSize) {
        ZipLog::debug("File header in central directory is %d bytes long and exceeds recommended max. size of %d "
                      "bytes.",
                      int(header.size()), int(kRecommendedMaximumSize));
    }
    header.fileName = reader.readBytes(header.fileNameLength);
    if (ArchiveResult<void> status = reader.status(); !status.ok())
        return status.error();
    ArchiveResult<std::vector<Zip64ExtendedInformationExtraField>> fields =
        ExtensibleDataReader::readExtensibleData(data, position, header.extraFieldLength);
    if (!fields.ok())
        return recordReadError(fields.error());
    header.extraFields = std::move(fields.value());
    header.fileComment = reader.readBytes(header.fileCommentLength);
    if (ArchiveResult<void> status = reader.status(); !status.ok())
        return status.error();
    return header;
}

}  // namespace lumo
