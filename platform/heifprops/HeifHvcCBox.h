#pragma once

#include "media/Error.h"
#include "heif/HeifBox.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumo {

// 'hvcC': the HEVC decoder configuration of an image item: profile, tier and
// level, chroma format and bit depths, and the parameter set NAL units
// (without start codes) the decoder needs before the item's data.
class HeifHvcCBox : public HeifBox {
public:
    static constexpr uint32_t kType = fourcc("hvcC");

    struct Configuration {
        uint8_t profileSpace = 0;
        bool tierFlag = false;
        uint8_t profileIdc = 0;
        uint32_t profileCompatibilityFlags = 0;
        uint64_t constraintIndicatorFlags = 0;  // 48 bits
        uint8_t levelIdc = 0;
        uint16_t minSpatialSegmentationIdc = 0;
        uint8_t parallelismType = 0;
        uint8_t chromaFormatIdc = 1;
        uint8_t bitDepthLumaMinus8 = 0;
        uint8_t bitDepthChromaMinus8 = 0;
        uint16_t averageFrameRate = 0;
        uint8_t constantFrameRate = 0;
        uint8_t numTemporalLayers = 1;
        bool temporalIdNested = true;
        uint8_t lengthSizeMinusOne = 3;
    };
    struct NalArray {
        bool arrayCompleteness = true;
        uint8_t nalUnitType = 0;
        std::vector<std::vector<uint8_t>> units;
    };

    HeifHvcCBox() : HeifBox(kType) {}

    // A configuration for parameter sets (VPS, SPS, PPS without start
    // codes) of a stream in the given chroma format and bit depth; profile,
    // tier and level come from the SPS.
    static Result<std::unique_ptr<HeifHvcCBox>> fromParameterSets(const std::vector<std::vector<uint8_t>>& units,
                                                                  uint8_t chromaFormatIdc, uint8_t bitDepth);

    void parse(HeifByteReader& reader, const HeifParseLimits& limits) override;

    const Configuration& configuration() const { return m_configuration; }
    const std::vector<NalArray>& arrays() const { return m_arrays; }

protected:
    void writePayload(HeifByteWriter& writer) const override;
    void dumpFields(std::string& out, const std::string& indent) const override;

private:
    Configuration m_configuration;
    std::vector<NalArray> m_arrays;
};

}  // namespace lumo
