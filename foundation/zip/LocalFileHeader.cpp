/*
 * Decodes a local header in stored order through one reader: the signature, the shared fields,
 * then the name and extra field, whose lengths the shared fields have just supplied.
 */
#include "zip/LocalFileHeader.h"

#include "archive/SplitDataReader.h"

namespace lumo {

ArchiveResult<LocalFileHeader> LocalFileHeader::read(SplitData& data, SplitDataPosition& position) {
    SplitDataReader reader(data, position);
    if (ArchiveResult<void> signature = readSignature(reader, kSignature); !signature.ok())
        return signature.error();
    LocalFileHeader header;
    if (ArchiveResult<void> fields = header.readSharedFields(reader); !fields.ok())
        return fields.error();
    header.fileName = reader.readBytes(header.fileNameLength);
    header.extraField = reader.readBytes(header.extraFieldLength);
    // The reader keeps an earlier failure, so this one check also covers the shared fields.
    if (ArchiveResult<void> status = reader.status(); !status.ok())
        return status.error();
    return header;
}

}  // namespace lumo
