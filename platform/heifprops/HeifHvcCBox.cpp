/*
 * Builds, reads and writes an HEVC decoder configuration: a fixed run of packed fields followed by
 * parameter sets grouped by NAL unit type. fromParameterSets derives the fields from raw parameter
 * sets, whereas parse takes them from an existing box. Both fill m_configuration and m_arrays,
 * which writePayload serialises in the order parse expects. Fields named MinusOne or Minus8 hold
 * the coded value, so the real value needs the offset added back.
 */
#include "heifprops/HeifHvcCBox.h"

#include "heif/HeifEntryBudget.h"

#include <cstdio>

namespace lumo {

namespace {

constexpr uint8_t kVps = 32;
constexpr uint8_t kSps = 33;
constexpr uint8_t kPps = 34;

// The type sits in bits 1 to 6 of the first header byte: 0x42 gives 33, an SPS. An empty unit
// yields -1, which matches no type.
int nalType(const std::vector<uint8_t>& unit) {
    return unit.empty() ? -1 : (unit[0] >> 1) & 0x3F;
}

// The payload of a NAL unit without its emulation-prevention bytes.
std::vector<uint8_t> rbsp(const std::vector<uint8_t>& unit, size_t limit) {
    std::vector<uint8_t> out;
    int zeros = 0;
    // Starts past the two-byte NAL header and stops once limit bytes are out. A 3 after two zeros
    // is dropped and restarts the count, so 00 00 03 01 becomes 00 00 01.
    for (size_t i = 2; i < unit.size() && out.size() < limit; ++i) {
        if (zeros >= 2 && unit[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = unit[i] == 0 ? zeros + 1 : 0;
        out.push_back(unit[i]);
    }
    return out;
}

}  // namespace

Result<std::unique_ptr<HeifHvcCBox>> HeifHvcCBox::fromParameterSets(const std::vector<std::vector<uint8_t>>& units,
                                                                    uint8_t chromaFormatIdc, uint8_t bitDepth) {
    auto box = std::make_unique<HeifHvcCBox>();
    const std::vector<uint8_t>* sps = nullptr;
    // Looping over types rather than units fixes the order VPS, SPS, PPS whatever the input order.
    // Several units of one type are all kept, and units of other types are ignored.
    for (uint8_t type : {kVps, kSps, kPps}) {
        NalArray array;
        array.nalUnitType = type;
        for (const auto& unit : units)
            if (nalType(unit) == type) {
                array.units.push_back(unit);
                // The first SPS supplies the profile fields. The pointer refers to the caller's
                // units, which outlive this call, and is set by the time the loop ends because a
                // missing type returns an error.
                if (type == kSps && !sps)
                    sps = &unit;
            }
        if (array.units.empty())
            return Error::make(ErrorKind::Codec, "hvcC: the stream has no NAL unit of type " + std::to_string(type));
        box->m_arrays.push_back(std::move(array));
    }
    // sps_video_parameter_set_id, max_sub_layers_minus1, temporal_id_nesting,
    // then the general profile_tier_level: all byte aligned.
    const std::vector<uint8_t> payload = rbsp(*sps, 16);
    if (payload.size() < 13)
        return Error::make(ErrorKind::Codec, "hvcC: SPS too short");
    Configuration& c = box->m_configuration;
    // Four bits of VPS id, three of sub-layers minus one, then the nesting bit: 0x03 means two
    // temporal layers, nested.
    c.numTemporalLayers = uint8_t(((payload[0] >> 1) & 0x7) + 1);
    c.temporalIdNested = (payload[0] & 1) != 0;
    c.profileSpace = payload[1] >> 6;
    c.tierFlag = (payload[1] & 0x20) != 0;
    c.profileIdc = payload[1] & 0x1F;
    c.profileCompatibilityFlags = uint32_t(payload[2]) << 24 | uint32_t(payload[3]) << 16 |
                                  uint32_t(payload[4]) << 8 | payload[5];
    // Six bytes, most significant first, form the 48-bit value.
    c.constraintIndicatorFlags = 0;
    for (int i = 6; i < 12; ++i)
        c.constraintIndicatorFlags = c.constraintIndicatorFlags << 8 | payload[size_t(i)];
    c.levelIdc = payload[12];
    c.chromaFormatIdc = chromaFormatIdc;
    // Needs a bitDepth from 8 to 15, as the field is three bits wide when written; 10 is stored as
    // 2.
    c.bitDepthLumaMinus8 = uint8_t(bitDepth - 8);
    c.bitDepthChromaMinus8 = uint8_t(bitDepth - 8);
    return box;
}

void HeifHvcCBox::parse(HeifByteReader& reader, const HeifParseLimits& limits) {
    HeifEntryBudget budget(reader, limits);
    const uint8_t version = reader.read8();
    // Checking ok() first keeps a failed read from being reported as a bad version.
    if (reader.ok() && version != 1) {
        reader.fail("hvcC configuration version " + std::to_string(version));
        return;
    }
    Configuration& c = m_configuration;
    const uint8_t profile = reader.read8();
    c.profileSpace = profile >> 6;
    c.tierFlag = (profile & 0x20) != 0;
    c.profileIdc = profile & 0x1F;
    c.profileCompatibilityFlags = reader.read32();
    c.constraintIndicatorFlags = uint64_t(reader.read16()) << 32 | reader.read32();
    c.levelIdc = reader.read8();
    c.minSpatialSegmentationIdc = reader.read16() & 0x0FFF;
    c.parallelismType = reader.read8() & 0x3;
    c.chromaFormatIdc = reader.read8() & 0x3;
    c.bitDepthLumaMinus8 = reader.read8() & 0x7;
    c.bitDepthChromaMinus8 = reader.read8() & 0x7;
    c.averageFrameRate = reader.read16();
    // From the top: two bits of constant frame rate, three of layer count, one nesting bit and two
    // of length size. 0x0F means one layer, nested, four-byte lengths.
    const uint8_t packed = reader.read8();
    c.constantFrameRate = packed >> 6;
    c.numTemporalLayers = (packed >> 3) & 0x7;
    c.temporalIdNested = (packed & 0x4) != 0;
    c.lengthSizeMinusOne = packed & 0x3;
    const uint8_t arrayCount = reader.read8();
    // The smallest array takes 3 bytes, a header and a 16-bit count, and the smallest unit takes
    // 2, its length. Claiming against these minimums comes before any storage grows with the
    // declared count.
    if (!budget.claim(arrayCount, 3, "NAL unit arrays"))
        return;
    m_arrays.clear();
    for (uint8_t a = 0; a < arrayCount && reader.ok(); ++a) {
        NalArray array;
        const uint8_t header = reader.read8();
        array.arrayCompleteness = (header & 0x80) != 0;
        array.nalUnitType = header & 0x3F;
        const uint16_t count = reader.read16();
        if (!budget.claim(count, 2, "NAL units in one array"))
            return;
        for (uint16_t n = 0; n < count && reader.ok(); ++n) {
            const uint16_t length = reader.read16();
            array.units.push_back(reader.readBytes(length));
        }
        m_arrays.push_back(std::move(array));
    }
}

void HeifHvcCBox::writePayload(HeifByteWriter& writer) const {
    const Configuration& c = m_configuration;
    writer.write8(1);
    writer.write8(uint8_t(c.profileSpace << 6 | (c.tierFlag ? 0x20 : 0) | (c.profileIdc & 0x1F)));
    writer.write32(c.profileCompatibilityFlags);
    writer.write16(uint16_t(c.constraintIndicatorFlags >> 32));
    writer.write32(uint32_t(c.constraintIndicatorFlags));
    writer.write8(c.levelIdc);
    // Reserved bits are written as ones here and in the next four bytes, while parse masks them
    // off.
    writer.write16(uint16_t(0xF000 | (c.minSpatialSegmentationIdc & 0x0FFF)));
    writer.write8(uint8_t(0xFC | (c.parallelismType & 0x3)));
    writer.write8(uint8_t(0xFC | (c.chromaFormatIdc & 0x3)));
    writer.write8(uint8_t(0xF8 | (c.bitDepthLumaMinus8 & 0x7)));
    writer.write8(uint8_t(0xF8 | (c.bitDepthChromaMinus8 & 0x7)));
    writer.write16(c.averageFrameRate);
    writer.write8(uint8_t(c.constantFrameRate << 6 | (c.numTemporalLayers & 0x7) << 3 | (c.temporalIdNested ? 0x4 : 0) |
                          (c.lengthSizeMinusOne & 0x3)));
    writer.write8(uint8_t(m_arrays.size()));
    for (const NalArray& array : m_arrays) {
        writer.write8(uint8_t((array.arrayCompleteness ? 0x80 : 0) | (array.nalUnitType & 0x3F)));
        writer.write16(uint16_t(array.units.size()));
        for (const auto& unit : array.units) {
            writer.write16(uint16_t(unit.size()));
            writer.writeBytes(unit);
        }
    }
}

void HeifHvcCBox::dumpFields(std::string& out, const std::string& indent) const {
    const Configuration& c = m_configuration;
    char line[160];
    std::snprintf(line, sizeof line, "profile %u tier %d level %u chroma %u bit depth %u/%u length size %u\n",
                  unsigned(c.profileIdc), int(c.tierFlag), unsigned(c.levelIdc), unsigned(c.chromaFormatIdc),
                  unsigned(c.bitDepthLumaMinus8 + 8), unsigned(c.bitDepthChromaMinus8 + 8),
                  unsigned(c.lengthSizeMinusOne + 1));
    out += indent + line;
    for (const NalArray& array : m_arrays)
        out += indent + "NAL type " + std::to_string(array.nalUnitType) + ": " + std::to_string(array.units.size()) +
               " unit(s)\n";
}

}  // namespace lumo
