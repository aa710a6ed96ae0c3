/*
 * Walks an extra field area one field at a time, collecting the Zip64 fields and stepping over the
 * rest. The caller's position advances with each field, and a running byte count decides when the
 * area ends.
 */
#include "archive/ExtensibleDataReader.h"

#include "archive/SplitDataReader.h"
#include "zip/ZipLog.h"

namespace lumo {

ArchiveResult<std::vector<Zip64ExtendedInformationExtraField>> ExtensibleDataReader::readExtensibleData(
    SplitData& data, SplitDataPosition& position, int64_t length) {
    std::vector<Zip64ExtendedInformationExtraField> fields;
    if (length == 0)
        return fields;
    if (length < 4)
        return ZipError::invalidExtraField;
    int64_t consumed = 0;
    for (;;) {
        // The ID is read through a copy, so the caller's position still stands at the field's
        // start for whichever branch reads it whole.
        SplitDataPosition peek = position;
        SplitDataReader peekReader(data, peek);
        const uint16_t headerID = peekReader.readUInt16();
        if (ArchiveResult<void> status = peekReader.status(); !status.ok())
            return status.error();
        if (headerID == Zip64ExtendedInformationExtraField::kHeaderID) {
            ArchiveResult<Zip64ExtendedInformationExtraField> field =
                Zip64ExtendedInformationExtraField::read(data, position);
            if (!field.ok())
                return field.error();
            consumed += 4 + field.value().length();
            fields.push_back(std::move(field.value()));
        } else {
            SplitDataReader reader(data, position);
            reader.readUInt16();
            const uint16_t size = reader.readUInt16();
            reader.readBytes(size);  // skipped, across a segment end if need be
            if (ArchiveResult<void> status = reader.status(); !status.ok())
                return status.error();
            ZipLog::debug("Unknown extensible data field with header ID 0x%04x and size of %d bytes", headerID,
                          int(size));
            consumed += 4 + size;
        }
        // Only an exact fit ends the loop. With length 20, fields taking 12 and 8 bytes return; if
        // the second takes 10, the sum is 22 and the area is refused.
        if (consumed > length)
            return ZipError::invalidExtraField;
        if (consumed == length)
            return fields;
    }
}

}  // namespace lumo
