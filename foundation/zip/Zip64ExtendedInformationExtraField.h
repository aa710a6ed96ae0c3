#pragma once

#include "archive/ArchiveResult.h"
#include "archive/SplitData.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumo {

// The Zip64 extended information extra field (header ID 1). Its data holds
// 64-bit values only for the header fields that are saturated (0xFFFFFFFF, or
// 0xFFFF for the disk number), in the format's fixed order: uncompressed size,
// compressed size, local header offset, disk start number. Which values are
// there therefore depends on the header, so the field keeps its data and
// values() reads it against the header's saturated fields.
class Zip64ExtendedInformationExtraField {
public:
    static constexpr uint16_t kHeaderID = 1;
    static constexpr uint16_t kMaximumLength = 28;

    // Which header values are saturated and must come from this field.
    struct Saturation {
        bool uncompressedSize = false;
        bool compressedSize = false;
        bool localHeaderOffset = false;
        bool diskStartNumber = false;
    };
    // The values read for a Saturation: each present when it was asked for
    // and the data holds it.
    struct Values {
        std::optional<uint64_t> uncompressedSize;
        std::optional<uint64_t> compressedSize;
        std::optional<uint64_t> localHeaderOffset;
        std::optional<uint32_t> diskStartNumber;
    };

    Zip64ExtendedInformationExtraField() = default;
    explicit Zip64ExtendedInformationExtraField(std::vector<uint8_t> data) : m_data(std::move(data)) {}

    // Reads the field (ID, size d, d bytes) at `position`; an ID other than 1
    // gives ZipError::unexpectedBytes, a size above 28 ZipError::invalidExtraField.
    static ArchiveResult<Zip64ExtendedInformationExtraField> read(SplitData& data, SplitDataPosition& position);

    uint16_t length() const { return uint16_t(m_data.size()); }
    const std::vector<uint8_t>& data() const { return m_data; }
    Values values(const Saturation& saturation) const;

private:
    std::vector<uint8_t> m_data;
};

}  // namespace lumo
