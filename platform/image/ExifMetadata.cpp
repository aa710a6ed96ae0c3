/*
 * Converts image properties to a TIFF-structured Exif block and back. Encoding collects entries
 * for two directories, lets writeDirectory lay each one out, and then patches the offset of the
 * second into the first. Decoding goes through TiffReader, which must read the header first
 * because that sets the byte order for the later reads. TiffReader checks every entry's range once
 * and marks it valid or not, and its accessors return nothing for an invalid entry, so one bad
 * entry costs only itself. The tag tables link numeric tags to dictionary names in both
 * directions.
 */
#include "image/ExifMetadata.h"

#include "image/StereoMakerNote.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

namespace lumo {

namespace {

// The numbers are the type codes of the TIFF format. writeDirectory stores them as they are and
// TiffReader::directory casts file values straight to this type, so they must not be renumbered. A
// file may hold a code that is not listed here; typeSize gives 0 for it.
enum class TagType : uint16_t {
    Unset = 0,
    Byte = 1,
    Ascii = 2,
    Short = 3,
    Long = 4,
    Rational = 5,
    Undefined = 7,
    SignedLong = 9,
    SignedRational = 10,
};

constexpr uint16_t kMakeTag = 0x010F;
constexpr uint16_t kModelTag = 0x0110;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kSoftwareTag = 0x0131;
constexpr uint16_t kExifPointerTag = 0x8769;
constexpr uint16_t kMakerNoteTag = 0x927C;
// Caps the work a single directory can cause: 512 entries take 6144 bytes.
constexpr size_t kMaxEntriesPerDirectory = 512;

// The Exif dictionary entries we write and read, by property name.
struct ExifTag {
    std::string_view name;
    uint16_t tag;
    // Encoding writes the value in this type. Decoding only asks whether it is Ascii, so a number
    // stored in another numeric type is still read.
    TagType type;
};
// The order of the rows does not matter, because lookups scan the whole table and writeDirectory
// sorts by tag. A name must equal the dictionary key exactly, since encode compares the two.
constexpr std::array kExifTags = {
    ExifTag{"ExposureTime", 0x829A, TagType::Rational},
    ExifTag{"FNumber", 0x829D, TagType::Rational},
    ExifTag{"ExposureProgram", 0x8822, TagType::Short},
    ExifTag{"DateTimeOriginal", 0x9003, TagType::Ascii},
    ExifTag{"DateTimeDigitized", 0x9004, TagType::Ascii},
    ExifTag{"ShutterSpeedValue", 0x9201, TagType::SignedRational},
    ExifTag{"ApertureValue", 0x9202, TagType::Rational},
    ExifTag{"BrightnessValue", 0x9203, TagType::SignedRational},
    ExifTag{"ExposureBiasValue", 0x9204, TagType::SignedRational},
    ExifTag{"FocalLength", 0x920A, TagType::Rational},
    ExifTag{"SubsecTimeOriginal", 0x9291, TagType::Ascii},
    ExifTag{"SubsecTimeDigitized", 0x9292, TagType::Ascii},
    ExifTag{"PixelXDimension", 0xA002, TagType::Long},
    ExifTag{"PixelYDimension", 0xA003, TagType::Long},
    ExifTag{"FocalLenIn35mmFilm", 0xA405, TagType::Short},
    ExifTag{"LensMake", 0xA433, TagType::Ascii},
    ExifTag{"LensModel", 0xA434, TagType::Ascii},
};

// Names of the other Exif directory entries cameras write; they are read
// into the dictionary (never written back). A tag outside both tables is
// kept under its number ("0xA420").
struct ReadOnlyTag {
    uint16_t tag;
    std::string_view name;
};
// Consulted only after exifTag() has found nothing, so a tag that is also in kExifTags would never
// take its name from here.
constexpr std::array kReadOnlyExifTags = {
    ReadOnlyTag{0x8824, "SpectralSensitivity"},   ReadOnlyTag{0x8827, "ISOSpeedRatings"},
    ReadOnlyTag{0x8828, "OECF"},                  ReadOnlyTag{0x8830, "SensitivityType"},
    ReadOnlyTag{0x8831, "StandardOutputSensitivity"}, ReadOnlyTag{0x8832, "RecommendedExposureIndex"},
    ReadOnlyTag{0x8833, "ISOSpeed"},              ReadOnlyTag{0x9000, "ExifVersion"},
    ReadOnlyTag{0x9010, "OffsetTime"},            ReadOnlyTag{0x9011, "OffsetTimeOriginal"},
    ReadOnlyTag{0x9012, "OffsetTimeDigitized"},   ReadOnlyTag{0x9101, "ComponentsConfiguration"},
    ReadOnlyTag{0x9102, "CompressedBitsPerPixel"}, ReadOnlyTag{0x9205, "MaxApertureValue"},
    ReadOnlyTag{0x9206, "SubjectDistance"},       ReadOnlyTag{0x9207, "MeteringMode"},
    ReadOnlyTag{0x9208, "LightSource"},           ReadOnlyTag{0x9209, "Flash"},
    ReadOnlyTag{0x9214, "SubjectArea"},           ReadOnlyTag{0x9286, "UserComment"},
    ReadOnlyTag{0x9290, "SubsecTime"},            ReadOnlyTag{0xA000, "FlashPixVersion"},
    ReadOnlyTag{0xA001, "ColorSpace"},            ReadOnlyTag{0xA004, "RelatedSoundFile"},
    ReadOnlyTag{0xA20B, "FlashEnergy"},           ReadOnlyTag{0xA20E, "FocalPlaneXResolution"},
    ReadOnlyTag{0xA20F, "FocalPlaneYResolution"}, ReadOnlyTag{0xA210, "FocalPlaneResolutionUnit"},
    ReadOnlyTag{0xA214, "SubjectLocation"},       ReadOnlyTag{0xA215, "ExposureIndex"},
    ReadOnlyTag{0xA217, "SensingMethod"},         ReadOnlyTag{0xA300, "FileSource"},
    ReadOnlyTag{0xA301, "SceneType"},             ReadOnlyTag{0xA302, "CFAPattern"},
    ReadOnlyTag{0xA401, "CustomRendered"},        ReadOnlyTag{0xA402, "ExposureMode"},
    ReadOnlyTag{0xA403, "WhiteBalance"},          ReadOnlyTag{0xA404, "DigitalZoomRatio"},
    ReadOnlyTag{0xA406, "SceneCaptureType"},      ReadOnlyTag{0xA407, "GainControl"},
    ReadOnlyTag{0xA408, "Contrast"},              ReadOnlyTag{0xA409, "Saturation"},
    ReadOnlyTag{0xA40A, "Sharpness"},             ReadOnlyTag{0xA40C, "SubjectDistRange"},
    ReadOnlyTag{0xA420, "ImageUniqueID"},         ReadOnlyTag{0xA430, "CameraOwnerName"},
    ReadOnlyTag{0xA431, "BodySerialNumber"},      ReadOnlyTag{0xA432, "LensSpecification"},
    ReadOnlyTag{0xA435, "LensSerialNumber"},      ReadOnlyTag{0xA460, "CompositeImage"},
};

std::string readOnlyTagName(uint16_t tag) {
    for (const ReadOnlyTag& entry : kReadOnlyExifTags)
        if (entry.tag == tag)
            return std::string(entry.name);
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Always four upper-case digits, so tag 0xC4 becomes "0x00C4" and keys have one fixed form.
    return std::string{'0', 'x', kHex[(tag >> 12) & 0xF], kHex[(tag >> 8) & 0xF], kHex[(tag >> 4) & 0xF], kHex[tag & 0xF]};
}

const ExifTag* exifTag(uint16_t tag) {
    for (const ExifTag& entry : kExifTags)
        if (entry.tag == tag)
            return &entry;
    // Null sends decode to the generic path, which uses TiffReader::value and readOnlyTagName.
    return nullptr;
}

// Bytes per single value, not per entry. A rational is two 32-bit halves, hence 8.
size_t typeSize(TagType type) {
    switch (type) {
    case TagType::Byte:
    case TagType::Ascii:
    case TagType::Undefined:
        return 1;
    case TagType::Short:
        return 2;
    case TagType::Long:
    case TagType::SignedLong:
        return 4;
    case TagType::Rational:
    case TagType::SignedRational:
        return 8;
    case TagType::Unset:
        break;
    }
    // Reached for Unset and for any code without a case above; directory() takes 0 to mean that
    // the entry cannot be read.
    return 0;
}

// A fraction close to `value` with a denominator of at most 10^6 (continued
// fractions), signed or not.
std::pair<int64_t, int64_t> toRational(double value, bool isSigned) {
    // NaN and the infinities have no fraction, so they are stored as 0/1.
    if (!std::isfinite(value))
        return {0, 1};
    // The largest magnitude that each half of the stored fraction can hold. The signed limit is
    // used for both signs, so the lowest numerator is -2147483647.
    const double limit = isSigned ? 2147483647.0 : 4294967295.0;
    if (!isSigned && value < 0)
        value = 0;
    // Must come before the conversions to int64_t below, which are undefined for a double outside
    // that type's range.
    if (std::abs(value) >= limit)
        return {int64_t(value < 0 ? -limit : limit), 1};
    // Whole numbers need no search: 8.0 gives 8/1.
    if (value == std::floor(value))
        return {int64_t(value), 1};
    const bool negative = value < 0;
    double x = std::abs(value);
    // Each round combines the last two fractions into a closer one, starting from 1/0 and
    // floor(x)/1. For 2.75 the start is 2/1; term 1 gives (1*2+1)/(1*1+0) = 3/1, then term 3 gives
    // (3*3+2)/(3*1+1) = 11/4, which is exact.
    int64_t previousNumerator = 1, numerator = int64_t(std::floor(x));
    int64_t previousDenominator = 0, denominator = 1;
    double fraction = x - std::floor(x);
    // The lower bound on the fraction keeps the division below from blowing up on a remainder that
    // is only rounding noise.
    for (int step = 0; step < 32 && fraction > 1e-12; ++step) {
        x = 1.0 / fraction;
        const int64_t term = int64_t(std::floor(x));
        fraction = x - double(term);
        const int64_t nextNumerator = term * numerator + previousNumerator;
        const int64_t nextDenominator = term * denominator + previousDenominator;
        // Leaving before the assignments keeps the previous fraction, which is the last one that
        // fits both bounds.
        if (nextDenominator > 1000000 || double(nextNumerator) > limit)
            break;
        previousNumerator = numerator;
        numerator = nextNumerator;
        previousDenominator = denominator;
        denominator = nextDenominator;
        // Stops once the fraction is close enough, before rounding errors in x add meaningless
        // terms.
        if (std::abs(double(numerator) / double(denominator) - std::abs(value)) < 1e-12)
            break;
    }
    // The sign was taken off before the search and goes back on the numerator; the denominator
    // stays positive.
    return {negative ? -numerator : numerator, denominator};
}

// --- Writing -----------------------------------------------------------------

struct Entry {
    uint16_t tag = 0;
    TagType type = TagType::Unset;
    // Number of values, not bytes: one rational has count 1 and eight bytes in `value`.
    uint32_t count = 0;
    std::vector<uint8_t> value;  // big-endian bytes
};

// High byte first, to match the "MM" mark that encode puts in the header; both helpers must agree
// with it.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

Entry asciiEntry(uint16_t tag, const std::string& text) {
    // The count includes the terminating zero, so "abc" has count 4 and just fits inside the entry
    // itself.
    Entry entry{tag, TagType::Ascii, uint32_t(text.size() + 1), {}};
    entry.value.assign(text.begin(), text.end());
    entry.value.push_back(0);
    return entry;
}

// Handles the four numeric types that encode passes. Another type would leave `value` empty while
// the count says 1, so a new numeric type in kExifTags needs a case here.
Entry numberEntry(uint16_t tag, TagType type, double value) {
    Entry entry{tag, type, 1, {}};
    switch (type) {
    case TagType::Short:
        // Clamping before the cast makes an out-of-range number saturate: 70000 is stored as 65535
        // and -3 as 0.
        put16(entry.value, uint16_t(std::clamp(std::round(value), 0.0, 65535.0)));
        break;
    case TagType::Long:
        put32(entry.value, uint32_t(std::clamp(std::round(value), 0.0, 4294967295.0)));
        break;
    case TagType::Rational:
    case TagType::SignedRational: {
        const auto [numerator, denominator] = toRational(value, type == TagType::SignedRational);
        // The cast keeps the two's complement bits of a negative numerator, so -1 is stored as
        // FFFFFFFF and TiffReader::number turns it back through int32_t.
        put32(entry.value, uint32_t(numerator));
        put32(entry.value, uint32_t(denominator));
        break;
    }
    default:
        break;
    }
    return entry;
}

// Appends a directory at `out.size()`: entries, next-directory offset 0,
// then the values that do not fit in an entry. Returns the offset of the
// value field of the entry with `patchTag` (to fill in a pointer), or 0.
size_t writeDirectory(std::vector<uint8_t>& out, std::vector<Entry> entries, uint16_t patchTag) {
    // TIFF requires the entries of a directory in ascending tag order, so callers may add them in
    // any order.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const size_t start = out.size();
    // First byte after the directory: 2 for the count, 12 per entry and 4 for the next-directory
    // offset. A directory of two entries at 8 puts its values at 8 + 2 + 24 + 4 = 38. Offsets
    // count from the start of `out`, so `out` must begin with the TIFF header.
    size_t valueOffset = start + 2 + entries.size() * 12 + 4;
    size_t patch = 0;
    std::vector<uint8_t> values;
    put16(out, uint16_t(entries.size()));
    for (const Entry& entry : entries) {
        put16(out, entry.tag);
        put16(out, uint16_t(entry.type));
        put32(out, entry.count);
        if (entry.tag == patchTag)
            patch = out.size();
        // Values of up to four bytes sit in the entry itself, aligned to its start and padded with
        // zeros: a Short of 6 becomes 00 06 00 00. Readers decide by the same size rule, so a
        // short value must not be moved out.
        if (entry.value.size() <= 4) {
            std::vector<uint8_t> inline4 = entry.value;
            inline4.resize(4, 0);
            out.insert(out.end(), inline4.begin(), inline4.end());
        } else {
            // `values` is appended only after the loop, so its current size tells where this value
            // will land.
            put32(out, uint32_t(valueOffset + values.size()));
            values.insert(values.end(), entry.value.begin(), entry.value.end());
            // The padding byte is not part of the entry's count. It keeps the next offset even as
            // long as the directory itself starts at an even offset.
            if (values.size() % 2)
                values.push_back(0);  // values start on word boundaries
        }
    }
    // Zero ends the chain of directories; the Exif directory is reached through its pointer entry
    // instead.
    put32(out, 0);
    out.insert(out.end(), values.begin(), values.end());
    return patch;
}

// --- Reading -----------------------------------------------------------------

class TiffReader {
public:
    // Keeps a view and copies nothing, so the bytes must outlive the reader and the spans it
    // returns.
    explicit TiffReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    bool readHeader(uint32_t& firstDirectory) {
        if (m_bytes.size() < 8)
            return false;
        if (m_bytes[0] == 'M' && m_bytes[1] == 'M')
            m_bigEndian = true;
        else if (m_bytes[0] == 'I' && m_bytes[1] == 'I')
            m_bigEndian = false;
        else
            return false;
        // Read in the byte order just chosen, so a mark that contradicts the rest of the header
        // fails here.
        if (u16(2) != 42)
            return false;
        firstDirectory = u32(4);
        return true;
    }

    // Comparing with the remaining length avoids computing offset + count, which could wrap around
    // for a huge count.
    bool has(size_t offset, size_t count) const {
        return offset <= m_bytes.size() && count <= m_bytes.size() - offset;
    }
    // Yields 0 outside the bytes, as u32 does; where a real zero must be told apart, check has()
    // or the entry's `valid` first.
    uint16_t u16(size_t offset) const {
        if (!has(offset, 2))
            return 0;
        return m_bigEndian ? uint16_t(m_bytes[offset] << 8 | m_bytes[offset + 1])
                           : uint16_t(m_bytes[offset + 1] << 8 | m_bytes[offset]);
    }
    uint32_t u32(size_t offset) const {
        if (!has(offset, 4))
            return 0;
        uint32_t value = 0;
        // The first byte is shifted by 24 in big-endian data and by 0 in little-endian data.
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(m_bytes[offset + size_t(i)]) << (m_bigEndian ? 24 - 8 * i : 8 * i);
        return value;
    }

    struct RawEntry {
        uint16_t tag = 0;
        TagType type = TagType::Unset;
        uint32_t count = 0;
        size_t valueOffset = 0;  // where the value's bytes start
        // True only when the type is known and all of the value's bytes lie inside the block; the
        // accessors below rely on it instead of checking again.
        bool valid = false;
    };

    // Nothing when the directory's count or entries do not lie inside the bytes.
    std::optional<std::vector<RawEntry>> directory(uint32_t offset) const {
        std::vector<RawEntry> entries;
        if (!has(offset, 2))
            return std::nullopt;
        const uint16_t count = u16(offset);
        // Covers the whole entry table at once, so the fixed fields read in the loop are all in
        // range. The four bytes of the next-directory offset are not required.
        if (count > kMaxEntriesPerDirectory || !has(size_t(offset) + 2, size_t(count) * 12))
            return std::nullopt;
        for (uint16_t i = 0; i < count; ++i) {
            const size_t at = size_t(offset) + 2 + size_t(i) * 12;
            RawEntry entry;
            entry.tag = u16(at);
            entry.type = TagType(u16(at + 2));
            entry.count = u32(at + 4);
            const size_t size = typeSize(entry.type);
            // A value takes at least one byte, so a count above the block size cannot fit;
            // refusing it here also keeps the product below small. The entry is still listed, but
            // stays invalid.
            if (size == 0 || entry.count > m_bytes.size()) {
                entries.push_back(entry);
                continue;
            }
            const size_t total = size * entry.count;
            // Up to four bytes are stored in the entry at `at + 8`; otherwise those four bytes
            // hold an offset. Two Shorts (4 bytes) are inline, while one Rational (8 bytes) is
            // elsewhere.
            entry.valueOffset = total <= 4 ? at + 8 : u32(at + 8);
            entry.valid = has(entry.valueOffset, total);
            entries.push_back(entry);
        }
        return entries;
    }

    // The accepted types have one byte per value, so the count is also the length. The text ends
    // at the first zero byte, or at the count when there is none.
    std::optional<std::string> text(const RawEntry& entry) const {
        if (!entry.valid || (entry.type != TagType::Ascii && entry.type != TagType::Undefined))
            return std::nullopt;
        std::string value(reinterpret_cast<const char*>(m_bytes.data() + entry.valueOffset), entry.count);
        const size_t nul = value.find('\0');
        if (nul != std::string::npos)
            value.resize(nul);
        return value;
    }

    // Gives the first value when the entry holds several. Text and undefined types have no numeric
    // reading and give nothing.
    std::optional<double> number(const RawEntry& entry) const {
        if (!entry.valid || entry.count < 1)
            return std::nullopt;
        switch (entry.type) {
        case TagType::Byte:
            return double(m_bytes[entry.valueOffset]);
        case TagType::Short:
            return double(u16(entry.valueOffset));
        case TagType::Long:
            return double(u32(entry.valueOffset));
        case TagType::SignedLong:
            // Going through int32_t restores the sign: FFFFFFFF reads as -1 and not as 4294967295.
            return double(int32_t(u32(entry.valueOffset)));
        case TagType::Rational: {
            const uint32_t denominator = u32(entry.valueOffset + 4);
            // A zero denominator means no usable number, so the entry is dropped rather than
            // turned into infinity or NaN.
            if (denominator == 0)
                return std::nullopt;
            return double(u32(entry.valueOffset)) / denominator;
        }
        case TagType::SignedRational: {
            const int32_t denominator = int32_t(u32(entry.valueOffset + 4));
            if (denominator == 0)
                return std::nullopt;
            return double(int32_t(u32(entry.valueOffset))) / denominator;
        }
        default:
            return std::nullopt;
        }
    }

    // Any readable entry as a dictionary value: text for text (and for
    // undefined bytes that are printable), a number for one number, the
    // numbers separated by spaces for several or for other undefined bytes.
    std::optional<ExifValue> value(const RawEntry& entry) const {
        if (!entry.valid || entry.count < 1)
            return std::nullopt;
        if (entry.type == TagType::Ascii)
            return text(entry).value_or(std::string());
        if (entry.type == TagType::Undefined) {
            const std::span<const uint8_t> raw = bytes(entry);
            // Zero bytes count as printable because they may end or pad the text. Bytes 30 32 33
            // 31 (hex) give "0231", whereas 1, 2, 3, 0 fail the test and give "1 2 3 0".
            const bool printable = std::all_of(raw.begin(), raw.end(), [](uint8_t c) { return c == 0 || (c >= 0x20 && c < 0x7F); });
            if (printable)
                return text(entry).value_or(std::string());
            std::string numbers;
            for (const uint8_t byte : raw)
                numbers += (numbers.empty() ? "" : " ") + std::to_string(byte);
            return numbers;
        }
        // A lone number stays a double in the dictionary; only lists become strings.
        if (entry.count == 1) {
            if (const std::optional<double> single = number(entry))
                return *single;
            return std::nullopt;
        }
        std::string numbers;
        const size_t step = typeSize(entry.type);
        for (uint32_t i = 0; i < entry.count; ++i) {
            // Reuses number() by passing a copy narrowed to one value. Four rationals at offset
            // 200 are read at 200, 208, 216 and 224. The copy keeps `valid`, which already covers
            // the whole range.
            RawEntry one = entry;
            one.count = 1;
            one.valueOffset = entry.valueOffset + size_t(i) * step;
            const std::optional<double> item = number(one);
            // One unreadable item drops the whole list, since leaving it out would shift the
            // positions of the others.
            if (!item)
                return std::nullopt;
            char formatted[32];
            // %g drops trailing zeros, so 50/1 is written as "50" and 28/10 as "2.8".
            std::snprintf(formatted, sizeof formatted, "%g", *item);
            numbers += (numbers.empty() ? "" : " ") + std::string(formatted);
        }
        return numbers;
    }

    // An invalid entry gives an empty span. Otherwise the result points into the reader's input
    // and is not a copy.
    std::span<const uint8_t> bytes(const RawEntry& entry) const {
        if (!entry.valid)
            return {};
        return m_bytes.subspan(entry.valueOffset, entry.count * typeSize(entry.type));
    }

private:
    std::span<const uint8_t> m_bytes;
    // Set by readHeader, so nothing else may be read before that call has succeeded.
    bool m_bigEndian = true;
};

}  // namespace

std::vector<uint8_t> ExifMetadata::encode(const ImageProperties& properties, const ImageContainerGroup* pair) {
    std::vector<Entry> ifd0;
    if (properties.tiff) {
        if (properties.tiff->make)
            ifd0.push_back(asciiEntry(kMakeTag, *properties.tiff->make));
        if (properties.tiff->model)
            ifd0.push_back(asciiEntry(kModelTag, *properties.tiff->model));
        if (properties.tiff->software)
            ifd0.push_back(asciiEntry(kSoftwareTag, *properties.tiff->software));
    }
    // Orientation and the Exif pointer are always written, so IFD0 has at least two entries even
    // for empty properties.
    ifd0.push_back(numberEntry(kOrientationTag, TagType::Short, properties.effectiveOrientation()));
    // The four zero bytes hold the place of an offset that is not known until IFD0 is laid out.
    // Exactly four keep the value inside the entry, where it can be patched.
    ifd0.push_back(Entry{kExifPointerTag, TagType::Long, 1, {0, 0, 0, 0}});

    std::vector<Entry> exif;
    if (properties.exif)
        for (const auto& item : *properties.exif) {
            // Named apart, not bound: older clang (the fuzzer's) cannot capture a structured binding.
            const std::string& name = item.first;
            const ExifValue& value = item.second;
            const auto tag = std::find_if(kExifTags.begin(), kExifTags.end(),
                                          [&](const ExifTag& candidate) { return candidate.name == name; });
            // Names without a row in kExifTags are left out, including those that decode found
            // through the read-only table.
            if (tag == kExifTags.end())
                continue;
            // A value whose variant type does not suit the tag, such as a number under a text tag,
            // is skipped without an error.
            if (tag->type == TagType::Ascii) {
                if (const auto* text = std::get_if<std::string>(&value))
                    exif.push_back(asciiEntry(tag->tag, *text));
            } else if (const auto* number = std::get_if<double>(&value)) {
                exif.push_back(numberEntry(tag->tag, tag->type, *number));
            }
        }
    StereoMakerNote::Values note;
    note.group = properties.group;
    note.makerApple = properties.makerApple;
    if (pair && pair->disparityAdjustment)
        note.pairDisparityAdjustment = pair->disparityAdjustment;
    // Without any stereo value no maker note entry is added.
    if (!note.empty()) {
        Entry entry{kMakerNoteTag, TagType::Undefined, 0, StereoMakerNote::encode(note)};
        // For undefined bytes the count is the byte length, which is known only once the note has
        // been encoded.
        entry.count = uint32_t(entry.value.size());
        exif.push_back(std::move(entry));
    }

    // "MM" for big-endian, the TIFF number 42, then the offset of IFD0, which follows directly at
    // 8.
    std::vector<uint8_t> out = {'M', 'M', 0, 42, 0, 0, 0, 8};
    // Position of the pointer's value field. With only orientation and pointer in IFD0, the
    // entries start at 10 and 22, so this is 22 + 8 = 30.
    const size_t pointer = writeDirectory(out, std::move(ifd0), kExifPointerTag);
    if (out.size() % 2)
        out.push_back(0);
    // Taken only after IFD0 and its values are complete, because their size decides where the Exif
    // directory begins: at 38 in the smallest case.
    const uint32_t exifOffset = uint32_t(out.size());
    writeDirectory(out, std::move(exif), 0);
    // Overwrites the placeholder with the offset, high byte first like everything else in the
    // block.
    for (int i = 0; i < 4; ++i)
        out[pointer + size_t(i)] = uint8_t(exifOffset >> (24 - 8 * i));
    return out;
}

Result<ExifMetadata::Decoded> ExifMetadata::decode(std::span<const uint8_t> tiff) {
    // Exactly kMaxBytes is still accepted. The check comes before any parsing, so it bounds all
    // the work below.
    if (tiff.size() > kMaxBytes)
        return Error::make(ErrorKind::InvalidInput, "Exif: " + std::to_string(tiff.size()) + " bytes is too large");
    TiffReader reader(tiff);
    uint32_t first = 0;
    if (!reader.readHeader(first))
        return Error::make(ErrorKind::InvalidInput, "Exif: no TIFF header");
    Decoded decoded;
    ImageProperties& properties = decoded.properties;
    TiffProperties tiffProperties;
    // Separates "no readable TIFF entry" from a set of defaults, so that properties.tiff stays
    // empty in the first case.
    bool hasTiff = false;
    std::optional<uint32_t> exifDirectory;
    const auto ifd0 = reader.directory(first);
    // Unlike the Exif directory further down, an unreadable IFD0 fails the whole decode.
    if (!ifd0)
        return Error::make(ErrorKind::InvalidInput, "Exif: IFD0 lies outside the block");
    for (const auto& entry : *ifd0) {
        switch (entry.tag) {
        case kMakeTag:
            // The assignment is also the test: an empty but readable text still counts as present.
            if ((tiffProperties.make = reader.text(entry)))
                hasTiff = true;
            break;
        case kModelTag:
            if ((tiffProperties.model = reader.text(entry)))
                hasTiff = true;
            break;
        case kSoftwareTag:
            if ((tiffProperties.software = reader.text(entry)))
                hasTiff = true;
            break;
        case kOrientationTag:
            // Only 1 to 8 are defined orientations; anything else leaves the defaults in place.
            if (auto value = reader.number(entry); value && *value >= 1 && *value <= 8) {
                tiffProperties.orientation = int(*value);
                properties.orientation = int(*value);
                hasTiff = true;
            }
            break;
        case kExifPointerTag:
            // An offset: a whole number within 32 bits (a negative or fractional
            // value, from a signed or rational entry, points nowhere).
            if (auto value = reader.number(entry); value && *value >= 0 && *value <= 4294967295.0 &&
                                                   *value == std::floor(*value) && uint32_t(*value) != first)
                exifDirectory = uint32_t(*value);
            break;
        default:
            break;
        }
    }
    if (hasTiff)
        properties.tiff = tiffProperties;
    // An Exif directory that cannot be read gives no Exif dictionary.
    const auto exifEntries = exifDirectory ? reader.directory(*exifDirectory) : std::nullopt;
    // A readable directory without usable entries still gives a dictionary, though an empty one.
    if (exifEntries) {
        ExifDictionary dictionary;
        for (const auto& entry : *exifEntries) {
            if (entry.tag == kMakerNoteTag) {
                // An invalid entry passes an empty span to the decoder. Whether or not a note
                // comes back, the entry never reaches the dictionary.
                if (auto note = StereoMakerNote::decode(reader.bytes(entry))) {
                    properties.group = note->group;
                    properties.makerApple = note->makerApple;
                    decoded.pairDisparityAdjustment = note->pairDisparityAdjustment;
                }
                continue;
            }
            const ExifTag* tag = exifTag(entry.tag);
            if (!tag) {
                if (std::optional<ExifValue> other = reader.value(entry))
                    dictionary[readOnlyTagName(entry.tag)] = std::move(*other);
                continue;
            }
            // The table chooses text or number, and the reader then checks the type in the file. A
            // mismatch leaves the key out, while a width stored as Short instead of Long is still
            // accepted.
            if (tag->type == TagType::Ascii) {
                if (auto text = reader.text(entry))
                    dictionary[std::string(tag->name)] = *text;
            } else if (auto number = reader.number(entry)) {
                dictionary[std::string(tag->name)] = *number;
            }
        }
        properties.exif = std::move(dictionary);
    }
    return decoded;
}

}  // namespace lumo
