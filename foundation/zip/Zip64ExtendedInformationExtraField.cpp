/*
 * Reads the extra field as raw bytes and later picks the 64-bit values out of them, guided by the
 * header fields that the caller reports as saturated.
 */
#include "zip/Zip64ExtendedInformationExtraField.h"

#include "archive/SplitDataReader.h"

namespace lumo {

ArchiveResult<Zip64ExtendedInformationExtraField> Zip64ExtendedInformationExtraField::read(
    SplitData& data, SplitDataPosition& position) {
    SplitDataReader reader(data, position);
    const uint16_t headerID = reader.readUInt16();
    if (!reader.failed() && headerID != kHeaderID)
        return ZipError::unexpectedBytes;
    const uint16_t length = reader.readUInt16();
    // Refused before the bytes are read; 28 is the room for all four values, 8 + 8 + 8 + 4.
    if (!reader.failed() && length > kMaximumLength)
        return ZipError::invalidExtraField;
    std::vector<uint8_t> bytes = reader.readBytes(length);
    if (ArchiveResult<void> status = reader.status(); !status.ok())
        return status.error();
    return Zip64ExtendedInformationExtraField(std::move(bytes));
}

Zip64ExtendedInformationExtraField::Values Zip64ExtendedInformationExtraField::values(
    const Saturation& saturation) const {
    Values values;
    size_t at = 0;
    // Takes the next little-endian value, building it from its last byte down: 34 12 00 00 gives
    // 0x1234. When too few bytes remain, it returns nothing and leaves the offset where it was.
    auto take = [&](size_t width) -> std::optional<uint64_t> {
        if (at + width > m_data.size())
            return std::nullopt;
        uint64_t value = 0;
        for (size_t i = width; i-- > 0;)
            value = (value << 8) | m_data[at + i];
        at += width;
        return value;
    };
    // The order of these steps is the stored order. With only the compressed size and header
    // offset saturated, they are bytes 0 to 7 and 8 to 15.
    if (saturation.uncompressedSize)
        values.uncompressedSize = take(8);
    if (saturation.compressedSize)
        values.compressedSize = take(8);
    if (saturation.localHeaderOffset)
        values.localHeaderOffset = take(8);
    if (saturation.diskStartNumber) {
        if (std::optional<uint64_t> disk = take(4))
            values.diskStartNumber = uint32_t(*disk);
    }
    return values;
}

}  // namespace lumo
