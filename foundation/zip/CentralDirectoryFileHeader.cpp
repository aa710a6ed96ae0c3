/*
 * Reads one central directory entry, field by field in stored order, so the order of the reads is
 * the format. The lengths among the fixed fields then say how much name, extra data and comment
 * follow. The reader and ExtensibleDataReader work on the same position, each continuing where the
 * other stopped, and errors are checked after each group of reads.
 */
#include "zip/CentralDirectoryFileHeader.h"

#include "archive/ExtensibleDataReader.h"
#include "archive/SplitDataReader.h"
#include "zip/ZipLog.h"

namespace lumo {

ArchiveResult<CentralDirectoryFileHeader> CentralDirectoryFileHeader::read(SplitData& data,
                                                                           SplitDataPosition& position) {
    SplitDataReader reader(data, position);
    if (ArchiveResult<void> signature = readSignature(reader, kSignature); !signature.ok())
        return signature.error();
    CentralDirectoryFileHeader header;
    header.versionMadeBy = reader.readUInt16();
    if (ArchiveResult<void> fields = header.readSharedFields(reader); !fields.ok())
        return fields.error();
    header.fileCommentLength = reader.readUInt16();
    header.diskNumberStart = reader.readUInt16();
    header.internalFileAttributes = reader.readUInt16();
    header.externalFileAttributes = reader.readUInt32();
    header.relativeOffsetOfLocalHeader = reader.readUInt32();
    if (ArchiveResult<void> status = reader.status(); !status.ok())
        return status.error();
    // An oversized header is only logged and still read: a 65535-byte name alone brings the size
    // to 65581.
    if (header.size() > kRecommendedMaximumSize) {
        ZipLog::debug("File header in central directory is %d bytes long and exceeds recommended max. size of %d "
                      "bytes.",
                      int(header.size()), int(kRecommendedMaximumSize));
    }
    header.fileName = reader.readBytes(header.fileNameLength);
    // Checked before ExtensibleDataReader takes over, since the extra fields start where the name
    // ended.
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
