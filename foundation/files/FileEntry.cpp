/*
 * Builds an archive entry from a central directory header and extracts its contents. The entry
 * first takes the header's 32-bit and 16-bit values, then replaces the saturated ones from the
 * Zip64 field. Extraction starts at the local header's position, passes the same position on to
 * the content reads, and checks the result against the size and CRC-32 taken from the central
 * directory. Contents are returned only after both checks pass.
 */
#include "files/FileEntry.h"

#include "archive/CRC.h"
#include "zip/LocalFileHeader.h"
#include "archive/RawInflater.h"
#include "archive/SplitDataReader.h"

#include <algorithm>

namespace lumo {

namespace {

constexpr uint32_t kSaturated32 = 0xFFFFFFFF;
constexpr uint16_t kSaturated16 = 0xFFFF;
constexpr size_t kRoundSize = 64 * 1024;
constexpr int64_t kLargestUpFrontReservation = 16 * 1024 * 1024;

// The date holds years since 1980 in its top 7 bits, then 4 bits of month and 5 of day; the time
// holds 5 bits of hours, 6 of minutes and 5 of two-second steps. Date 0x5821 with time 0x6C25
// gives 2024-01-01 13:33:10. A zero month or day, or a step count of 30 or 31, fails the check and
// gives the epoch.
std::chrono::sys_seconds dosDateTime(uint16_t time, uint16_t date) {
    using namespace std::chrono;
    const year_month_day day{year(1980 + (date >> 9)), month((date >> 5) & 0x0F), std::chrono::day(date & 0x1F)};
    const int hours = time >> 11;
    const int minutes = (time >> 5) & 0x3F;
    const int seconds = 2 * (time & 0x1F);
    if (!day.ok() || hours > 23 || minutes > 59 || seconds > 59)
        return sys_seconds{};
    return sys_days(day) + std::chrono::hours(hours) + std::chrono::minutes(minutes) + std::chrono::seconds(seconds);
}

// Sizes and offsets are signed in the entry, so a Zip64 value above INT64_MAX is refused here
// instead of turning negative in the later comparisons.
ArchiveResult<int64_t> signedValue(uint64_t value) {
    if (value > uint64_t(INT64_MAX))
        return ZipError::valueOutOfRange;
    return int64_t(value);
}

}  // namespace

// Each round takes one character: the lead byte sets its length, its first value bits and the
// smallest value that needs that length. A stray continuation byte matches no lead pattern and
// fails. Empty input is valid.
bool FileEntry::isValidUtf8(const std::vector<uint8_t>& bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uint32_t value = 0;
        uint32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a character cut off at the end never
        // reads past the vector.
        if (i + size_t(length) > n)
            return false;
        for (int k = 1; k < length; ++k) {
            const uint8_t next = bytes[i + size_t(k)];
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: C0 AF decodes to 0x2F, below 0x80. ED A0 80 decodes
        // to 0xD800 and fails as a surrogate.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += size_t(length);
    }
    return true;
}

ArchiveResult<FileEntry> FileEntry::make(const CentralDirectoryFileHeader& header) {
    FileEntry entry;
    // A name that is not UTF-8 does not fail the entry; it only stays empty.
    if (isValidUtf8(header.fileName))
        entry.m_filename.assign(header.fileName.begin(), header.fileName.end());
    if (!header.fileComment.empty() && isValidUtf8(header.fileComment))
        entry.m_comment = std::string(header.fileComment.begin(), header.fileComment.end());
    entry.m_lastModification = dosDateTime(header.lastModificationTime, header.lastModificationDate);
    entry.m_checksum = header.crc32;
    entry.m_compressionMethod = header.compressionMethod;
    entry.m_compressionOption1 = (header.generalPurposeBitFlag & 0x02) != 0;
    entry.m_compressionOption2 = (header.generalPurposeBitFlag & 0x04) != 0;
    entry.m_fileNameLength = header.fileNameLength;
    entry.m_compressedSize = header.compressedSize;
    entry.m_uncompressedSize = header.uncompressedSize;
    entry.m_diskStartNumber = header.diskNumberStart;
    entry.m_localHeaderOffset = header.relativeOffsetOfLocalHeader;

    // A Zip64 field stores only the values whose header fields are saturated, so it can be read
    // only when told which ones those are.
    Zip64ExtendedInformationExtraField::Saturation saturation;
    saturation.uncompressedSize = header.uncompressedSize == kSaturated32;
    saturation.compressedSize = header.compressedSize == kSaturated32;
    saturation.localHeaderOffset = header.relativeOffsetOfLocalHeader == kSaturated32;
    saturation.diskStartNumber = header.diskNumberStart == kSaturated16;
    if (!saturation.uncompressedSize && !saturation.compressedSize && !saturation.localHeaderOffset &&
        !saturation.diskStartNumber)
        return entry;
    if (header.extraFields.empty())
        return ZipError::missingZip64ExtendedInformation;
    const Zip64ExtendedInformationExtraField::Values values = header.extraFields.back().values(saturation);
    // Leaves an unsaturated value alone. A saturated one must have its Zip64 counterpart, because
    // the header's own number is then just a marker.
    auto replace = [](bool saturated, const std::optional<uint64_t>& value, int64_t& target) -> ArchiveResult<void> {
        if (!saturated)
            return {};
        if (!value)
            return ZipError::missingZip64ExtendedInformation;
        ArchiveResult<int64_t> checked = signedValue(*value);
        if (!checked.ok())
            return checked.error();
        target = checked.value();
        return {};
    };
    std::optional<uint64_t> disk;
    if (values.diskStartNumber)
        disk = *values.diskStartNumber;
    // All four replacements run, in this order, while the list is built; the loop only looks for
    // the first error. An entry left partly replaced is dropped with that error.
    for (ArchiveResult<void> replaced :
         {replace(saturation.uncompressedSize, values.uncompressedSize, entry.m_uncompressedSize),
          replace(saturation.compressedSize, values.compressedSize, entry.m_compressedSize),
          replace(saturation.localHeaderOffset, values.localHeaderOffset, entry.m_localHeaderOffset),
          replace(saturation.diskStartNumber, disk, entry.m_diskStartNumber)}) {
        if (!replaced.ok())
            return replaced.error();
    }
    return entry;
}

// The encryption flag comes from the local header; method, sizes and checksum come from this
// entry. The ratio test compares against INT64_MAX divided by the ratio first, so that its product
// cannot overflow. Its floor of 1024 bytes spares tiny entries: with a ratio limit of 1000, one
// compressed byte may still declare 1024.
ArchiveResult<std::vector<uint8_t>> FileEntry::data(SplitData& data, const ZipLimits& limits) const {
    SplitDataPosition position{m_diskStartNumber, m_localHeaderOffset};
    ArchiveResult<LocalFileHeader> local = LocalFileHeader::read(data, position);
    if (!local.ok())
        return local.error();
    if (local.value().generalPurposeBitFlag & 0x01)
        return RorivError::unsupportedEncryption;
    if (m_compressionMethod != CompressionMethod::noCompression && m_compressionMethod != CompressionMethod::deflated)
        return RorivError::unsupportedCompression;
    if (m_uncompressedSize > limits.maximumEntrySize)
        return ZipError::entryTooLarge;

    CRC<uint32_t> crc = CRC<uint32_t>::crc32();
    if (m_compressionMethod == CompressionMethod::noCompression) {
        // Stored data is a plain copy, so two different sizes cannot both be right.
        if (m_compressedSize != m_uncompressedSize)
            return ZipError::damagedEntry;
        // The read checks that the bytes exist before it allocates.
        ArchiveResult<std::vector<uint8_t>> stored = data.read(position, m_compressedSize);
        if (!stored.ok())
            return recordReadError(stored.error());
        crc.update(stored.value().data(), stored.value().size());
        if (crc.value() != m_checksum)
            return ZipError::checksumMismatch;
        return stored;
    }

    // Deflated: refuse sizes that DEFLATE cannot reach from the stored bytes.
    if (limits.maximumCompressionRatio > 0 && m_compressedSize < INT64_MAX / limits.maximumCompressionRatio &&
        m_uncompressedSize > std::max<int64_t>(m_compressedSize * limits.maximumCompressionRatio, 1024))
        return ZipError::entryTooLarge;
    ArchiveResult<RawInflater> made = RawInflater::make();
    if (!made.ok())
        return made.error();
    // A reference into `made`, which must therefore outlive the loop.
    RawInflater& inflater = made.value();

    std::vector<uint8_t> output;
    // The declared size is not yet proven, so at most 16 MiB are reserved for it; beyond that the
    // vector grows with the data that really arrives.
    output.reserve(size_t(std::min(m_uncompressedSize, kLargestUpFrontReservation)));
    std::vector<uint8_t> input(kRoundSize);
    std::vector<uint8_t> round(kRoundSize);
    int64_t compressedLeft = m_compressedSize;
    size_t inputStart = 0;
    size_t inputEnd = 0;
    // The input between inputStart and inputEnd is what the inflater has not consumed yet. A new
    // piece is read only when that window is empty, since the read overwrites the buffer from its
    // start. A compressed size of 150000 is read as 65536, 65536 and 18928 bytes.
    while (!inflater.streamEnded()) {
        if (inputStart == inputEnd) {
            if (compressedLeft == 0)
                return ZipError::damagedEntry;  // the stored bytes end before the DEFLATE stream does
            const int64_t piece = std::min<int64_t>(compressedLeft, int64_t(kRoundSize));
            ArchiveResult<void> read = data.readInto(position, input.data(), piece);
            if (!read.ok())
                return recordReadError(read.error());
            compressedLeft -= piece;
            inputStart = 0;
            inputEnd = size_t(piece);
        }
        ArchiveResult<RawInflater::Step> step =
            inflater.inflate(input.data() + inputStart, inputEnd - inputStart, round.data(), round.size());
        if (!step.ok())
            return ZipError::damagedEntry;
        inputStart += step.value().consumed;
        const size_t produced = step.value().produced;
        // Tested before the append, so the output never grows past the declared size.
        if (int64_t(output.size() + produced) > m_uncompressedSize)
            return ZipError::damagedEntry;  // more data than declared
        output.insert(output.end(), round.begin(), round.begin() + std::ptrdiff_t(produced));
        // With input still pending, the same call would repeat forever. When the input is used up,
        // the next round reads more or reports the damage.
        if (step.value().consumed == 0 && produced == 0 && !step.value().streamEnded && inputStart != inputEnd)
            return ZipError::damagedEntry;  // no progress possible
    }
    // The stream may also end early, with less data than declared.
    if (int64_t(output.size()) != m_uncompressedSize)
        return ZipError::damagedEntry;
    crc.update(output.data(), output.size());
    if (crc.value() != m_checksum)
        return ZipError::checksumMismatch;
    return output;
}

}  // namespace lumo
